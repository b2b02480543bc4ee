// The rules of resizable blocks: a size left on the root moves into the body, a moved body
// carries its root, trims and connectors follow the size, and the faces that touch a block of
// the same look hide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/easy_cube.h"
#include "level/level.h"
#include "level/level_prefab.h"
#include "level/level_recorder.h"
#include "engine/core/scene_object.h"
#include "scenes/level_catalogue.h"
#include "tests/editor/editor_fixture.h"
#include "visual/blue_decoration.h"

namespace vl::game::test {
namespace {

class EasyCube : public CatalogueFixture {
  protected:
    // A block of that catalogue name at a position, started.
    SceneObject& block(const char* name, const Vec3& at) {
        SceneObject* b = scene().instantiate(name);
        EXPECT_NE(b, nullptr) << name;
        b->setPosition(at);
        return *b;
    }
    static SceneObject& body(SceneObject& b) { return *b.findChild("CubeScale"); }
    static EasyCubeNew& cube(SceneObject& b) { return *body(b).getComponent<EasyCubeNew>(); }
    static bool shown(const std::vector<Ref<SceneObject>>& face) {
        bool all = true;
        for (const auto& r : face) all = all && r->activeSelf();
        return all;
    }
};

void expectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// A level file gives a rebuilt block its size on the root; files store the body's size, so
// every size must move into the body or the next save loses it (even one whose parts add up
// to 3).
TEST_F(EasyCube, SizeOnTheRootMovesIntoTheBody) {
    struct Case {
        Vec3 rootScale, wantRoot, wantBody;
    };
    const Case cases[] = {
        {{4, 1, 2}, {1, 1, 1}, {4, 1, 2}},
        {{2, 0.5f, 0.5f}, {1, 1, 1}, {2, 0.5f, 0.5f}},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootScale.x);
        SceneObject& b = block("Block Slate", {0, 0, 0});
        b.setLocalScale(c.rootScale);
        cube(b).UpdateScale();
        expectNear(b.localScale(), c.wantRoot);
        expectNear(body(b).localScale(), c.wantBody);
    }
}

// Saved, read back and saved again, resized and turned blocks keep their size, rotation and
// place: the second file's text is the first one's.
TEST_F(EasyCube, BlocksKeepTheirSizeThroughTwoSaves) {
    SceneObject& holder = scene().createObject("CustomLevel");
    Level& level = holder.addComponent<Level>();
    level.RunLevel = true;
    level.LevelName = "Blocks";
    level.CreatorName = "Crew";
    auto* recorder =
        scene().instantiate(kLevelRecorderTemplate)->getComponent<LevelRecorder>();
    recorder->setLevelholder(holder);
    recorder->LevelEditorFilePath = (folder_ / "LevelEditor").string() + "/";
    const struct {
        const char* look;
        Vec3 at, size, euler;
    } blocks[] = {
        {"Block Slate", {0, 0, 0}, {2, 0.5f, 0.5f}, {0, 0, 0}},
        {"Block Frame", {4, 1, -3}, {4, 1, 2}, {0, 90, 0}},
        {"Block Red", {-5, 2.5f, 8}, {1.5f, 1, 0.5f}, {0, 45, 0}},
    };
    for (const auto& b : blocks) {
        SceneObject& o = block(b.look, b.at);
        body(o).setLocalScale(b.size);
        body(o).setLocalEuler(b.euler);
    }
    frames(1);
    const std::string first = recorder->levelTextOfScene();
    ASSERT_TRUE(recorder->SaveFunc()) << recorder->lastProblem;
    for (SceneObject* o : scene().rootObjects())
        if (o->getComponent<LevelPrefab>()) scene().destroyImmediate(*o);
    ASSERT_TRUE(recorder->LoadFuncWithString(recorder->levelFilePath().string()))
        << recorder->lastProblem;
    frames(1);
    EXPECT_EQ(recorder->levelTextOfScene(), first);
}

TEST_F(EasyCube, MovedBodyCarriesItsRootExceptOntoTheOrigin) {
    SceneObject& b = block("Block Slate", {5, 0, 0});
    body(b).setPosition({3, 1, -2});
    cube(b).UpdateScale();
    expectNear(b.position(), {3, 1, -2});
    expectNear(body(b).localPosition(), {0, 0, 0});

    body(b).setPosition({0, 0, 0});
    cube(b).UpdateScale();
    expectNear(b.position(), {3, 1, -2});
    expectNear(body(b).position(), {0, 0, 0});
}

TEST_F(EasyCube, TrimsStretchAndConnectorsFollowTheSize) {
    SceneObject& b = block("Block Frame", {0, 0, 0});
    body(b).setLocalScale({4, 3, 2});
    body(b).setLocalRotation(Quat::fromEuler(0, 30, 0));
    EasyCubeNew& c = cube(b);
    c.UpdateScale();
    const struct {
        const std::vector<Ref<SceneObject>>* trims;
        float length;
    } axes[] = {{&c.x, 4}, {&c.y, 3}, {&c.z, 2}};
    for (const auto& a : axes) {
        ASSERT_FALSE(a.trims->empty());
        for (const auto& t : *a.trims) expectNear(t->localScale(), {1, 1, a.length});
    }
    for (const auto& d : c.bd)
        expectNear(d->object().position(),
                   (d->refpoint1->position() + d->refpoint2->position()) * 0.5f);
    // The decoration group turns with the body.
    const Quat group = c.bd[1]->object().parent()->rotation();
    const Quat turned = body(b).rotation();
    EXPECT_NEAR(std::fabs(group.x * turned.x + group.y * turned.y + group.z * turned.z +
                          group.w * turned.w),
                1.0f, 1e-5f);
}

// A stacked pair hides the faces that meet while the centres are up to 1.8 m apart, only
// for blocks of one look.
TEST_F(EasyCube, FacesThatTouchABlockOfTheSameLookHide) {
    struct Case {
        const char* upper;
        float apart;
        bool hidden;
    };
    const Case cases[] = {
        {"Block Slate", 1.0f, true},   {"Block Slate", 1.75f, true},
        {"Block Slate", 1.85f, false}, {"Block Slate", 3.0f, false},
        {"Block Red", 1.0f, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upper) + " " + std::to_string(c.apart));
        x += 20.0f;
        SceneObject& lower = block("Block Slate", {x, 0, 0});
        SceneObject& upper = block(c.upper, {x, c.apart, 0});
        frames(1);
        cube(lower).UpdateScale();
        cube(upper).UpdateScale();
        const auto& lowerFaces = *body(lower).getComponent<EasyCubePrefab>();
        const auto& upperFaces = *body(upper).getComponent<EasyCubePrefab>();
        EXPECT_EQ(shown(lowerFaces.Top), !c.hidden);
        EXPECT_EQ(shown(upperFaces.Bottom), !c.hidden);
        for (const auto* side : {&lowerFaces.Left, &lowerFaces.Right, &lowerFaces.Front,
                                 &lowerFaces.Back, &lowerFaces.Bottom, &upperFaces.Top})
            EXPECT_TRUE(shown(*side));
    }
}

TEST_F(EasyCube, NoAutoRemoveKeepsEveryFace) {
    SceneObject& lower = block("Block Blue", {0, 0, 0});
    SceneObject& upper = block("Block Blue", {0, 1, 0});
    frames(1);
    cube(lower).NoAutoRemove = true;
    cube(lower).UpdateScale();
    cube(upper).UpdateScale();
    EXPECT_TRUE(shown(body(lower).getComponent<EasyCubePrefab>()->Top));
    EXPECT_FALSE(shown(body(upper).getComponent<EasyCubePrefab>()->Bottom));
}

TEST_F(EasyCube, ConnectorCubeSitsOnItsFirstPointOtherwiseMidway) {
    SceneObject& a = scene().createObject("A");
    SceneObject& b = scene().createObject("B");
    a.setPosition({1, 2, 3});
    b.setPosition({3, 2, -1});
    for (bool cube : {false, true}) {
        SceneObject& o = scene().createObject("Connector");
        auto& d = o.addComponent<BlueDecoration>();
        d.refpoint1 = a;
        d.refpoint2 = b;
        d.IsBlueCube = cube;
        d.UpdatePos();
        expectNear(o.position(), cube ? Vec3{1, 2, 3} : Vec3{2, 2, 1});
    }
}

}  // namespace
}  // namespace vl::game::test
