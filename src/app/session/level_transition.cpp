/*
 * Carries out the level transition a world has asked for. A target starting with '*' runs the
 * ending, whose texts and picture are loaded before the world commits, so a missing resource
 * leaves the level playing. Other targets are level paths: what the player carries is captured
 * from the old world, loadLevelData builds the next one, and the new world is checkpointed at once
 * as the restart point. Both paths report failure through failLevelChange on the world still in
 * place.
 */
#include "app/session/level_transition.h"

#include "app/app.h"
#include "app/session/level_load.h"
#include "app/session/save_game.h"
#include "app/screens/scores.h"
#include "app/screens/screens.h"
#include "app/shell_utils.h"
#include "content/property_readers.h"
#include "content/tga.h"
#include "render/scene/scene_renderer.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {

namespace {

constexpr const char* kEndingMissing = "Original ending resources are missing or invalid.";
constexpr const char* kEndingPicture = "COMMON/DATA/EXTRA/THEEND.TGA";
constexpr const char* kNetworkFailureEnglish =
    "... GENERAL NETWORK FAILURE ...\n\n... DISCONNECTED ...\n\n... SYSTEM HALTED ...";
constexpr const char* kNetworkFailureFrench =
    "... ERREUR RESEAU FATALE ...\n\n... DECONNECTION ...\n\n... SYSTEME ARRETE ...";

// The source still plays the animation its use started.
bool sourceAnimated(const GameWorld& world, uint64_t source) {
    return source < world.actors.size() && actorFinalSequence(world.actors[source]) != 0;
}

// Overflow clamps to the end it ran past: a negative b can only overflow upwards, a positive b
// only downwards. The lowest int64_t minus 1 therefore stays the lowest value instead of wrapping
// to a large positive one.
int64_t saturatingSubtract(int64_t a, int64_t b) {
    int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return result;
}

bool runEnding(App& app, const LevelTransition& transition) {
    const bool french = app.voiceLanguage == "FRENCH";
    const std::string firstName = std::string("COMMON/DATA/EXTRA/THEEND-") + (french ? "FR" : "EN") + ".TXT";
    const std::string secondName = std::string("COMMON/DATA/EXTRA/THEEND-") + (french ? "FR" : "EN") + "-2.TXT";
    std::string first = loadPresentationText(app, firstName);
    std::string second = loadPresentationText(app, secondName);
    RgbaImage picture;
    bool pictureRead = false;
    if (!first.empty() && !second.empty()) {
        std::vector<uint8_t> bytes;
        pictureRead = app.resources.read(kEndingPicture, bytes) && decodeTga(bytes, picture);
    }
    // Also reached when a text is empty, as the picture is then not even read. The check must stay
    // ahead of commitLevelTransition, since the code below ends the session.
    if (!pictureRead) {
        app.world.failLevelChange(kEndingMissing);
        return false;
    }
    if (app.textScreenTexture == 0) {
        app.textScreenTexture = app.gfx.createTexture(picture.pixels.data(), static_cast<int32_t>(picture.width),
                                                      static_cast<int32_t>(picture.height), false);
    }
    const uint64_t source = transition.sourceActor;
    const bool wellDone = sourceAnimated(app.world, source);
    if (wellDone) {
        app.audio.playWellDoneVoice();
    }
    // Only the bare "*" used from a final object gives the network failure screen. A longer target
    // such as "*END" still runs the ending, but opens on the first ending text.
    const bool atFinalObject =
        transition.target == "*" && source < app.world.actors.size() && app.world.actors[source].finalObject;
    app.endingFirstText = std::move(first);
    app.endingSecondText = std::move(second);
    app.world.commitLevelTransition();
    app.inventory.open = false;
    recordScore(app);
    app.inGame = false;
    if (atFinalObject) {
        enterScreen(app, kScreenTerminal, std::string(french ? kNetworkFailureFrench : kNetworkFailureEnglish));
    } else {
        enterScreen(app, kScreenLevelText, std::string(app.endingFirstText));
    }
    app.audio.playFadeSound();
    if (wellDone) {
        app.audio.clearWellDoneVoice();
    }
    return true;
}

bool changeLevel(App& app, const LevelTransition& transition) {
    const bool enemyAI = app.world.enemyAIEnabled;
    const bool godMode = app.world.godMode;
    PlayerCarry carry;
    bool playerAlive = false;
    // Everything wanted from the old world is read before the load, because a successful
    // loadLevelData replaces app.world.
    try {
        carry = app.world.capturePlayerCarry();
        playerAlive = app.world.playerActor().energy > 0.0f;
    } catch (const std::out_of_range&) {
        app.world.failLevelChange("The player is missing.");
        return false;
    }

    // Arriving by lift keeps the lift's motion only on a lift that says where it leads.
    const uint64_t source = transition.sourceActor;
    // The source index addresses both world.actors and content.objects, so each use has its own
    // bounds check. The lift's text nodes must be read here, while the old content is still
    // loaded.
    const bool animated = sourceAnimated(app.world, source);
    bool keepsMotion = false;
    if (animated && playerAlive && source < app.content.objects.size()) {
        const TextNode* lift = findTypeNode(textNodesOrEmpty(app.content.objects[source].properties), "lift");
        keepsMotion = lift != nullptr && hasValidLiftDestination(lift->children);
    }
    if (!keepsMotion) {
        carry.speedOverride.reset();
    }

    const std::string target = toUpperPath(transition.target);
    // The price comes off the carried copy, so a failed load costs nothing: 500 with a price of
    // 200 arrives as 300, while the old world is left with 500.
    carry.money = saturatingSubtract(carry.money, transition.price);
    if (!loadLevelData(app, target, nullptr, true, false, true, -1, &carry, animated)) {
        app.world.failLevelChange(app.loadError);
        return false;
    }

    app.world.setEnemyAIEnabled(enemyAI);
    app.world.godMode = godMode;
    // A restart keeps the switches of the level that led here.
    app.levelStart = SavedLevel{app.world.captureCheckpoint(), app.scene.captureRenderState()};
    // This checkpoint is new, so no verdict on an earlier record applies to it. The levelStart
    // fields must all be set before storeRetrySession, which hands them to the retry task.
    app.levelStartJudged = false;
    app.levelStartPath = toUpperPath(app.content.levelPath);
    app.levelStartProfile = app.options.activeSaveProfile();
    storeRetrySession(app);
    return true;
}

} // namespace

bool runLevelTransition(App& app, const LevelTransition& transition) {
    if (!transition.target.empty() && transition.target.front() == '*') {
        return runEnding(app, transition);
    }
    return changeLevel(app, transition);
}

// Only the last "Destination" counts: with values 3 and 5 it passes, with 3 alone it fails.
bool hasValidLiftDestination(const TextNodeList& children) {
    const TextNode* destination = findLastNode(children, "Destination");
    if (destination == nullptr) {
        return true;
    }
    return destination->values.size() >= 2 && isNonNegativeNumber(destination->values[0]) &&
           isNonNegativeNumber(destination->values[1]);
}

void afterGameOver(App& app) {
    recordScore(app);
    const bool shown = openExtrasScreen(app, kMenuCommandScores);
    app.returnToExtras = false;
    app.inGame = false;
    if (shown) {
        app.returnToMainMenu = true;
        return;
    }
    // canRestart follows the level-start record, since without one there is no checkpoint to
    // offer.
    app.menu.open(app.paused, true);
    app.menu.canRestart = app.levelStart.has_value();
}

} // namespace kavel
