// BehaviourConfig, every version:
//   enum mode (limit 4: Fixed, Patrol, Straight, Random, none); bools seeker, tracker, guardian,
//   guardUsesOwnPosition; optional uint32 target (a class index); floats sensorRange, minDistance,
//   scanDelay, visionAngle, guardRange; location (two floats); centre (two floats); int32 pathId;
//   bools reverse, closed; floats randomRange, randomDelay.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferBehaviourConfig(SaveArchive& archive, BehaviourConfig& behaviour) {
    SaveDepth depth(archive);
    archive.transferEnum(behaviour.mode, 4);
    archive.transferBool(behaviour.seeker);
    archive.transferBool(behaviour.tracker);
    archive.transferBool(behaviour.guardian);
    archive.transferBool(behaviour.guardUsesOwnPosition);
    transferOptionalUInt32Bits(archive, behaviour.target);
    archive.transferFloat(behaviour.sensorRange);
    archive.transferFloat(behaviour.minDistance);
    archive.transferFloat(behaviour.scanDelay);
    archive.transferFloat(behaviour.visionAngle);
    archive.transferFloat(behaviour.guardRange);
    transferPosition(archive, behaviour.location);
    transferPosition(archive, behaviour.centre);
    archive.transferInt32(behaviour.pathId);
    archive.transferBool(behaviour.reverse);
    archive.transferBool(behaviour.closed);
    archive.transferFloat(behaviour.randomRange);
    archive.transferFloat(behaviour.randomDelay);
}

} // namespace kavel
