// The level file of a fight on open ground: a 60 m floor and `robots` robots on a ring of that
// radius round the player's start, all facing it. Even ones are melee robots
// (the lunge, charge and blast in turn), odd ones ranged (bursts and single shots in turn).
// For the benchmarks and the tests that play a fight of many robots.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

namespace vl::test {

// The melee robot variants, in the order fights cycle through them.
inline constexpr const char* kMeleeVariants[] = {"lunge", "charge", "blast"};

// The level's rules and its floor, whose centre lies floorZ metres in front of the start, up to
// the list of volumes.
inline void openCombatLevelHead(std::ostringstream& out, float floorZ) {
    out << R"({"name": "Robots", "rules": {"RunLevel": false, "CombatLevel": true,
               "CanDash": true, "CanStim": false, "CanGrapple": false, "CanShield": false,
               "CanCrash": true},
               "start": {"position": [0, 0, 0], "yaw": 0},
               "blocks": [{"name": "Floor", "shape": "box", "position": [0, -0.5, )"
        << floorZ << R"(], "scale": [60, 1, 60], "color": [0.62, 0.64, 0.7]}],
               "volumes": [)";
}

// Robot i of n on the ring, as a level volume.
inline void ringRobot(std::ostringstream& out, int i, int n, float radius) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    const float x = radius * std::sin(a);
    const float z = radius * std::cos(a);
    const float yaw = a * 57.29578f + 180.0f;
    out << (i ? ", " : "") << R"({"name": "Robot)" << i << R"(", "position": [)" << x
        << ", 1, " << z << R"(], "rotation": [0, )" << yaw << R"(, 0], "scale": [1, 2, 1], )";
    if (i % 2 == 0)
        out << R"("kind": "MeleeRobot", "fields": {"variant": ")" << kMeleeVariants[(i / 2) % 3]
            << R"("}})";
    else
        out << R"("kind": "RangedRobot", "fields": {"BurstFire": )"
            << ((i / 2) % 2 == 0 ? "true" : "false") << "}}";
}

inline std::string robotRingLevel(int robots, float radius, float floorZ) {
    std::ostringstream out;
    openCombatLevelHead(out, floorZ);
    for (int i = 0; i < robots; ++i) ringRobot(out, i, robots, radius);
    out << "]}";
    return out.str();
}

}  // namespace vl::test
