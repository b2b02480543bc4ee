// The object pool: per template, a fixed ring of ready-made inactive copies handed out in turn,
// so that firing never creates an object during play.
//
// PoolManager keeps the rings. CreatePool makes every copy up front (each copy is created
// active, so that its components set themselves up, and is then put away inactive under a
// holder "<template> pool"); ReuseObject takes the next copy of the ring, whether or not it is
// still flying, and places it: active, at the muzzle, moving along its forward axis at the
// given speed. PoolObject is the base of pooled parts that reset something on reuse (the
// trail). PoolManagerTest fills the pools of the level scene when the scene is created.
//
// A pool is keyed by the template's registry index (TemplateRegistry::indexOf); the first size
// given for a template wins. Asking for a template without a pool does nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {
class PhysicsBody;
class Scene;
class TrailRenderer;
}  // namespace vl

namespace vl::game {

class Bulletplayer;

// The player's throwable is found by type name and told through this
// operation when its copy is reused.
inline constexpr std::string_view kThrowablesTypeName = "Throwables";
inline constexpr std::string_view kThrowableReuseOperation = "OnObjectReuse";

// A pooled part that resets itself when its copy is handed out again.
class PoolObject : public Component {
    VL_COMPONENT(PoolObject)
  public:
    // The trail renderer on the same object; found on creation when not set.
    Ref<TrailRenderer> trail;

    // Clears the trail, so that a reused bullet does not draw a streak from where it was.
    virtual void OnObjectReuse();

    void onCreate() override;
};

class PoolManager : public Component {
    VL_COMPONENT(PoolManager)
  public:
    // One pooled copy.
    class ObjectInstance {
      public:
        // Wraps the copy: puts it away inactive and notes its throwable and PoolObject.
        explicit ObjectInstance(SceneObject& copy);

        Ref<SceneObject> gameObject;
        // The copy itself (this engine keeps the transform on the object).
        Ref<SceneObject> transform;
        bool hasthrowable = false;
        Ref<Component> throwables;
        bool hasobjectreuse = false;
        Ref<PoolObject> poolobject;

        // Activates the copy at position and rotation; speed != 0 sets its body moving along its
        // forward axis at that speed; dmg != 0 becomes a player bullet's damage1; resets its
        // throwable and PoolObject.
        void Reuse(const Vec3& position, const Quat& rotation, float speed, float dmg);
        void SetParent(SceneObject* parent);

      private:
        Ref<PhysicsBody> body_;
        Ref<Bulletplayer> bullet_;
    };

    // A template's ring: the copies in order and the index of the next one handed out.
    struct Pool {
        int key = -1;
        std::string name;
        std::vector<ObjectInstance> queue;
        std::size_t next = 0;
    };

    // The cached manager (empty until first asked for, or when its object is gone).
    static Ref<PoolManager> s_instance;
    // The scene's pool manager: the cached one, else the first one found in the scene (then
    // cached); null when the scene has none.
    static PoolManager* instance(Scene& scene);
    // The cached manager; a manager caches itself when it is created, so the robots that fire
    // through it need no scene at hand. Null when there is none.
    static PoolManager* instance();

    // poolDictionary: one ring per template, in the order they were made.
    std::vector<Pool> poolDictionary;

    // Makes poolSize copies of the template, unless it has a pool already. An unknown template
    // or a size below 1 makes nothing (with a warning).
    void CreatePool(std::string_view templateName, int poolSize);
    // Hands out the next copy of the template's ring; nothing without a pool.
    void ReuseObject(std::string_view templateName, const Vec3& position, const Quat& rotation,
                     float speed, float dmg);

    // The ring of that template, or null.
    const Pool* pool(std::string_view templateName) const;

    void onCreate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    Pool* findPool(int key);
};

// Fills the level scene's pools when it is created, in this order. An empty template name is
// skipped.
class PoolManagerTest : public Component {
    VL_COMPONENT(PoolManagerTest)
  public:
    std::string BulletPistol, BulletSMG, BulletShotgun, BulletMG, BulletSniper, Muzzleflash,
        BulletPlayer;
    int bulletpistolnumber = 0;
    int bulletsmgnumber = 0;
    int bulletshotgunnumber = 0;
    int bulletmgnumber = 0;
    int bulletsnipernumber = 0;
    int muzzleflashnumber = 0;
    int Bulletplayernumber = 0;

    void onCreate() override;
};

}  // namespace vl::game
