// Many static objects into the broad phase at once (see addStaticProxies).
//
// Bullet's broad phase takes objects one by one: each goes down the tree to the leaf nearest
// to it and asks the tree what it overlaps. A level's geometry arrives in rows and columns, so
// the tree grows lopsided, every insert walks further down than the last and the first rays
// cast into it pay for that too. Here the objects of one batch become a balanced subtree of
// the broad phase's tree of resting objects, split at the median along the longest side, and
// each asks only the trees that were there before for its pairs (the new objects are static:
// they never pair with one another).
#include <algorithm>
#include <new>

#include "engine/physics/bullet_backend.h"

namespace vl::physics_detail {
namespace {

btDbvtNode* newNode(btDbvtNode* parent) {
    // The tree frees its nodes with btAlignedFree: they come from Bullet's allocator too.
    auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    node->parent = parent;
    node->childs[0] = node->childs[1] = nullptr;
    return node;
}

struct Leaf {
    btDbvtNode* node;
    btVector3 centre;
};

btDbvtNode* buildSubtree(Leaf* begin, Leaf* end, btDbvtNode* parent) {
    if (end - begin == 1) {
        begin->node->parent = parent;
        return begin->node;
    }
    btVector3 lo = begin->centre, hi = begin->centre;
    for (const Leaf* l = begin + 1; l < end; ++l) {
        lo.setMin(l->centre);
        hi.setMax(l->centre);
    }
    const int axis = (hi - lo).maxAxis();
    Leaf* mid = begin + (end - begin) / 2;
    std::nth_element(begin, mid, end, [axis](const Leaf& a, const Leaf& b) {
        return a.centre[axis] < b.centre[axis];
    });
    btDbvtNode* node = newNode(parent);
    node->childs[0] = buildSubtree(begin, mid, node);
    node->childs[1] = buildSubtree(mid, end, node);
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
}

// Adds the pairs of one new proxy with the leaves a tree query finds, as the broad phase's own
// insert does.
struct PairFinder : btDbvt::ICollide {
    btDbvtBroadphase* broadphase = nullptr;
    btDbvtProxy* proxy = nullptr;
    void Process(const btDbvtNode* leaf) override {
        btDbvtProxy* a = static_cast<btDbvtProxy*>(leaf->data);
        btDbvtProxy* b = proxy;
        if (a == b) return;
        if (a->m_uniqueId > b->m_uniqueId) std::swap(a, b);
        broadphase->m_paircache->addOverlappingPair(a, b);
        ++broadphase->m_newpairs;
    }
};

}  // namespace

void addStaticProxies(btDbvtBroadphase& bp, const std::vector<btCollisionObject*>& objects) {
    if (objects.empty()) return;
    const int group = btBroadphaseProxy::DefaultFilter;
    const int mask = btBroadphaseProxy::AllFilter;
    std::vector<Leaf> leaves;
    leaves.reserve(objects.size());
    PairFinder finder;
    finder.broadphase = &bp;
    btDbvt& resting = bp.m_sets[1];
    for (btCollisionObject* o : objects) {
        btVector3 mn, mx;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
        auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
            btDbvtProxy(mn, mx, o, group, mask);
        proxy->m_uniqueId = ++bp.m_gid;
        proxy->stage = btDbvtBroadphase::STAGECOUNT;
        // The broad phase's list of resting proxies.
        btDbvtProxy*& list = bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT];
        proxy->links[0] = nullptr;
        proxy->links[1] = list;
        if (list) list->links[0] = proxy;
        list = proxy;

        btDbvtNode* leaf = newNode(nullptr);
        leaf->volume = btDbvtVolume::FromMM(mn, mx);
        leaf->data = proxy;
        leaf->childs[1] = nullptr;
        proxy->leaf = leaf;
        leaves.push_back({leaf, leaf->volume.Center()});
        o->setBroadphaseHandle(proxy);

        finder.proxy = proxy;
        bp.m_sets[0].collideTV(bp.m_sets[0].m_root, leaf->volume, finder);
        resting.collideTV(resting.m_root, leaf->volume, finder);
    }
    btDbvtNode* subtree = buildSubtree(leaves.data(), leaves.data() + leaves.size(), nullptr);
    if (!resting.m_root) {
        resting.m_root = subtree;
    } else {
        btDbvtNode* root = newNode(nullptr);
        root->childs[0] = resting.m_root;
        root->childs[1] = subtree;
        resting.m_root->parent = root;
        subtree->parent = root;
        Merge(root->childs[0]->volume, root->childs[1]->volume, root->volume);
        resting.m_root = root;
    }
    resting.m_leaves += static_cast<int>(leaves.size());
}

}  // namespace vl::physics_detail
