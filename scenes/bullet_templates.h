// The robots' bullet templates "BulletPistol", "BulletSMG", "BulletShotgun", "BulletMG" and
// "BulletSniper" (one robot bullet with its own damage, lifetime and look), the muzzle flash
// "Muzzleflash" and the shield's spark "ShieldHitParticle".
#pragma once

namespace vl {
class Engine;
}

namespace vl::game {

void registerBulletTemplates(Engine& engine);

}  // namespace vl::game
