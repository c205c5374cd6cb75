/*
 * Turns a class's property list into a flat record of typed settings, so that later readers need
 * no text lookups. Values missing from the list fall back to the defaults passed to the readers,
 * which match the initializers of the record. The table applies this to a whole class vector and
 * remembers which vector it came from.
 */
#include "world/content_readings/class_settings.h"

#include "content/content_model.h"
#include "content/property_readers.h"
#include "world/content_readings/actor_class_rules.h"
#include "world/content_readings/property_lookups.h"

#include <cmath>
#include <limits>

namespace kavel {

ClassSettings readClassSettings(const ContentClass& cls) {
    const TextNodeList& properties = textNodesOrEmpty(cls.properties);
    ClassSettings settings;
    if (const TextNode* energy = findLastNode(properties, "Energy")) {
        settings.stressEnergy = readPropertyFloat(energy->children, "Initial", 1.0f);
    }
    settings.ammoBlock = findTypeNode(properties, "ammo") != nullptr;
    for (const std::string& word : cls.behaviours) {
        // One match anywhere in the list is enough. This is independent of the tracker block
        // below: a class may have either without the other.
        settings.trackerBehaviour = settings.trackerBehaviour || namesEqualIgnoringCase(word, "tracker");
    }
    if (const TextNode* tracker = findTypeNode(properties, "tracker")) {
        settings.tracker = true;
        settings.scanDelayMs = readPropertyFloat(tracker->children, "Scan-Delay", 20.0f);
        settings.sensorRange = readPropertyFloat(tracker->children, "Sensor-Range", 0.0f);
        settings.visionAngle = readPropertyFloat(tracker->children, "Vision-Angle", 360.0f);
    }
    settings.turnTimeoutMs = readPropertyFloat(properties, "Turn-timeout", 6.0f);
    settings.canTurnOnPlace = readPropertyBool(properties, "Can-turn-on-place", false);
    settings.altitude = readPropertyFloat(properties, "Altitude", 0.0f);
    // Read numbers are finite: a not-a-number answer says there was none.
    const float thrustMax =
        readPropertyFloat(findBlockChildren(properties, "Thrust"), "Max", std::numeric_limits<float>::quiet_NaN());
    if (!std::isnan(thrustMax)) {
        settings.thrustMax = thrustMax;
    }
    // A flag that is present wins even when it holds false; the property is consulted only when
    // the flag is absent.
    settings.overWater = cls.flags.overWater ? *cls.flags.overWater : readPropertyBool(properties, "Over-water", false);
    settings.alwaysActive = isAlwaysActiveClass(properties);
    settings.alwaysAnimate = readPropertyBool(properties, "Graphic-update-needed", false);
    return settings;
}

void ClassSettingsTable::build(const std::vector<ContentClass>& classes) {
    entries.clear();
    entries.reserve(classes.size());
    for (const ContentClass& cls : classes) {
        // Entries keep the order of the classes, so a class's index in the vector also finds its
        // settings.
        entries.push_back(readClassSettings(cls));
    }
    classesData = classes.data();
    classCount = classes.size();
}

} // namespace kavel
