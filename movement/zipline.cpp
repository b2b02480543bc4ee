/*
 * Starts, ends and re-arms the player's cable rides, and applies the pull of magnets. At start-up
 * a line caches the player's components and lays its catch volumes. A touched volume only records
 * its place and raises StartZipline; the line's next onUpdate turns that into a ride by filling in
 * ParkourPlayer. Later updates watch for the ground, a jump or the end of isparkour to let go.
 */
#include "movement/zipline.h"

#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_body.h"
#include "engine/services/bezier_spline.h"
#include "movement/parkour_player.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {

// --- Zipline ---

void Zipline::onStart() {
    if (SceneObject* p = scene().findWithTag("Player")) {
        Player = p;
        ParkourPlayer = p->getComponentInChildren<game::ParkourPlayer>();
        if (game::ParkourPlayer* pp = ParkourPlayer.get()) {
            rbfps = pp->object().getComponentInParent<RigidbodyFirstPersonController>();
            if (RigidbodyFirstPersonController* c = rbfps.get()) rb = c->body();
        }
    }
    ZiplineSpline = object().getComponentInChildren<BezierSpline>();
    if (!start || !end || !ZiplineSpline) {
        log::warning("zipline '" + object().name() + "' has no start, end or path: no rides");
        return;
    }
    distance = Vec3::distance(start->position(), end->position());
    if (SceneObject* h = handle.get()) {
        handleRest_ = h->localPosition();
        handleRestKnown_ = true;
    }
    layCatchVolumes();
}

void Zipline::layCatchVolumes() {
    // Written as !(x > 0) so that NaN is refused along with zero and negatives. A zero spacing
    // would make n infinite and the loop below endless.
    if (!ColliderPrefab || !(segmentdistance > 0.0f) || !(distance > 0.0f)) return;
    const Vec3 origin = start->position();
    const Vec3 forward = start->forward();
    const Quat facing = start->rotation();
    const float n = distance / segmentdistance;
    // Beside the line, under the level's holder so that they go with the level.
    SceneObject* holder = object().parent();
    // Lays n volumes, rounded up. With distance 10 and spacing 1, n is 10: the volumes stand 0 to
    // 9 m along forward and carry 0, 0.1 and so on up to 0.9.
    for (int i = 1; static_cast<float>(i - 1) < n; ++i) {
        SceneObject& volume = ColliderPrefab(scene());
        if (holder) volume.setParent(holder, false);
        volume.setPosition(origin + forward * (static_cast<float>(i) * segmentdistance) -
                           forward * 1.0f);
        volume.setRotation(facing);
        if (auto* catcher = volume.getComponent<ZiplineCollider>()) {
            catcher->zipline = this;
            catcher->RelativeSplineProgress = static_cast<float>(i - 1) / n;
        }
    }
}

void Zipline::onUpdate() {
    game::ParkourPlayer* pp = ParkourPlayer.get();
    RigidbodyFirstPersonController* c = rbfps.get();
    PhysicsBody* body = rb.get();
    if (!pp || !c || !body || !ZiplineSpline) return;
    const float dt = engine().time().deltaTime();

    timer -= dt;
    // The timer is above zero only in the second after a jump-off; after any other ride the first
    // grounded frame re-arms the line.
    if (c->Grounded() && timer < 0.0f) CanZipline = true;
    canzipline = CanZipline && !c->IsParkour && !c->IsWallrunning && !c->IsSliding && !c->IsAttack;

    if (StartZipline && canzipline) startRide();
    // A catch volume touched while the line could not be caught asks for nothing.
    StartZipline = false;

    // On the ground past the first part of the line: the player has walked into the line
    // rather than caught it.
    if (c->Grounded() && currentprogress > 0.2f && Attached) {
        pp->CancelParkour = true;
        // Zeroed so that this branch does not fire again while Attached is still set.
        currentprogress = 0.0f;
    }
    if (engine().input().getKeyDown(kJumpKeyCode) && Attached) {
        pp->CancelParkour = true;
        body->setVelocity(direction * magnitude);
        timer = 1.0f;
        // The grounded test above can re-arm the line during a ride, so the flag is dropped here
        // as well.
        CanZipline = false;
    }
    // Also clears the Attached that a catch volume set for a request refused above. startRide has
    // already raised isparkour, so a new ride passes this test.
    if (!pp->isparkour) Attached = false;

    // handleRestKnown_ is set only once onStart has found start, which the placement below reads.
    if (SceneObject* h = handle.get(); h && handleRestKnown_) {
        if (Attached && Player)
            h->setPosition(Player->position() + (start->position() - ZiplineSpline->point(0.0f)));
        else
            h->setLocalPosition(handleRest_);
    }
}

// Relies on onUpdate having checked the references it uses.
void Zipline::startRide() {
    game::ParkourPlayer& pp = *ParkourPlayer;
    PhysicsBody& body = *rb;
    Attached = true;
    CanZipline = false;
    pp.currentspline = ZiplineSpline.get();
    // The straight length from start to end; a curved path is longer.
    pp.ZiplineDistance = distance;
    pp.progress = currentprogress;
    pp.Zipline = true;
    pp.Cameradoesnotgoback = true;
    pp.isparkour = true;
    pp.TravelbySpeed = true;
    rbfps->canrotate = false;
    const Vec3 v = body.velocity();
    magnitude = v.length();
    direction = v.normalized();
}

void Zipline::reportFields(FieldWriter& out) const {
    out.field("Attached", Attached);
    out.field("StartZipline", StartZipline);
    out.field("canzipline", canzipline);
    out.field("CanZipline", CanZipline);
    out.field("currentprogress", currentprogress);
    out.field("timer", timer);
    out.field("magnitude", magnitude);
    out.field("direction", direction);
    out.field("distance", distance);
    out.field("segmentdistance", segmentdistance);
}

// --- ZiplineCollider ---

void ZiplineCollider::onTriggerEnter(Collider& other) {
    Zipline* line = zipline.get();
    // The player's solid body only: its sensor volumes carry the same tag.
    if (!line || other.isTrigger || !other.object().compareTag("Player")) return;
    // Setting Attached below at once makes the first volume win: others touched before the next
    // update, or passed during the ride, leave currentprogress alone.
    if (!line->canzipline || line->Attached) return;
    line->currentprogress = RelativeSplineProgress;
    line->Attached = true;
    line->StartZipline = true;
}

void ZiplineCollider::reportFields(FieldWriter& out) const {
    out.field("RelativeSplineProgress", RelativeSplineProgress);
}

// --- Magnet ---

Vec3 Magnet::attractionPoint() const {
    return object().position() + m_Position;
}

void Magnet::onStart() {
    if (SceneObject* p = scene().findWithTag("Player")) rb = p->getComponent<PhysicsBody>();
}

void Magnet::onFixedStep() {
    // The minus sign turns the explosion's push into a pull: m_Force 500 is applied as -500.
    if (PhysicsBody* body = rb.get())
        body->addExplosionForce(-m_Force, attractionPoint(), m_Radius);
}

void Magnet::reportFields(FieldWriter& out) const {
    out.field("m_Position", m_Position);
    out.field("m_Radius", m_Radius);
    out.field("m_Force", m_Force);
}

}  // namespace vl::game
