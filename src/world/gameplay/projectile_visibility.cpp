/*
 * Tells whether a live projectile counts as visible, from its age until its blinking is set up and
 * from its blink state afterwards.
 */
#include "world/game_world.h"

namespace kavel {

bool GameWorld::isProjectileVisible(const Projectile& projectile) const {
    if (!projectile.live) {
        return false;
    }
    if (!projectile.blinkReady) {
        return projectile.ageMs >= projectile.activeAfterMs;
    }
    if (projectile.hiddenTimerMs == 0.0f) {
        return true;
    }
    if (projectile.blinkHidden) {
        if (projectile.keepBoxCached) {
            return projectile.keepBoxWhenInvisible;
        }
        // Without the cached answer the property is read from the class; missing content or a bad
        // class index gives false.
        return content != nullptr && projectile.classIndex < content->classes.size() &&
               readPropertyBool(textNodesOrEmpty(content->classes[projectile.classIndex].properties),
                                "Keep-bb-when-invisible", false);
    }
    return false; // the start delay is still running
}

} // namespace kavel
