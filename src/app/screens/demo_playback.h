#pragma once

// The original recorded demonstration played inside the normal session: CAVE/DEMO.3DG loads like
// any level, the recording places and drives the player every tick, and any key, mouse or pad
// button, the end of the recording, the player's death or a level change returns to the main menu.
// Attract mode starts it by itself after 30 s of an idle main menu.

#include <cstdint>

union SDL_Event;

namespace kavel {

struct App;

inline constexpr const char* kDemoMissingText = "Original CAVE/DEMO.3DR is missing";
inline constexpr const char* kDemoStartFailedPrefix = "Could not play original demo: ";
inline constexpr uint64_t kAttractIdleMs = 30000;
// The playback clock's step per tick: the single-precision 1/60 s in milliseconds (16.666668).
inline constexpr double kDemoTickMs = static_cast<double>(1.0f / 60.0f) * 1000.0;

// Reads the recording, loads its level and starts playback at the first record. False with the
// reason in app.loadError; the session is then left as it was (a level that failed to load keeps
// the one playing).
bool startOriginalDemo(App& app);

// Stops playback and returns the session to the main menu, offering the profile's retry session.
// The only way playback ends.
void endDemo(App& app);

// The demo owns input while it plays: a quit event quits; a key press that is not a repeat, a
// mouse button press or a button press of the open pad ends the demo. True when it ended, so the
// caller's tick stops at once, without a world step.
bool handleDemoEvent(App& app, const SDL_Event& event);

// One tick of playback: the banner's blink, the camera, the recorded input and the world step.
void runDemoTick(App& app);

// Once a frame after the pending menu command: counts the idle time on the main menu on the
// shell's clock and starts the demo after 30 s. True when a demo started (a session change).
bool runAttractMode(App& app);

} // namespace kavel
