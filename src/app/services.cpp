/*
 * Builds the default Services bundle: each field is a callable wrapping a quota, taskbar, sound,
 * autostart or updater function. The X session opener is copied into every taskbar and widget
 * callback, and each builds a TaskbarHost from the desktop it is given. Each call makes one
 * Sounds, owned by the play_sound closure. The keepers get a default stop_token, on which no stop
 * can be requested.
 */
#include "app/services.h"

#include <stop_token>

#include "effects/sound_effects.h"
#include "platform/audio/alsa_output.h"
#include "platform/autostart/autostart.h"
#include "quota/rate_limit_query.h"
#include "shell/headless_tray.h"
#include "taskbar/taskbar_monitor.h"
#include "updater/install.h"

namespace zorvane::app {

namespace {

// The sound effects and the ALSA output they play through, for the life of the process.
struct Sounds {
  platform::audio::AlsaOutput output;
  // Declared after output so that output is constructed first. Reordering these members would hand
  // effects an unconstructed output.
  effects::SoundEffects effects{output};
};

}  // namespace

Services default_services(platform::x11::DesktopSessionOpener open_session) {
  Services s;
  s.query_live_rate_limits = [] { return quota::query_live_rate_limits(); };
  // The headless tray is the default; callers may replace build_tray.
  s.build_tray = shell::HeadlessTray::factory();
  s.sync_taskbar_monitor_window = [open_session](shell::Desktop& desktop,
                                                 const records::AppSettings& settings) {
    return taskbar::sync_taskbar_monitor_window(taskbar::TaskbarHost{&desktop, open_session},
                                                settings);
  };
  s.constrain_monitor_position = taskbar::constrain_monitor_position;
  s.run_taskbar_monitor_keeper = [open_session](std::shared_ptr<shell::Desktop> desktop,
                                                const db::Database& database) {
    // The shared_ptr parameter keeps the desktop alive while the keeper runs.
    taskbar::run_taskbar_monitor_keeper(taskbar::TaskbarHost{desktop.get(), open_session}, database,
                                        std::stop_token());
  };
  s.run_desktop_widget_keeper = [open_session](std::shared_ptr<shell::Desktop> desktop,
                                               std::shared_ptr<const WindowLayerFlag> flag) {
    run_desktop_widget_keeper(*desktop, *flag, open_session, std::stop_token());
  };
  auto sounds = std::make_shared<Sounds>();
  s.play_sound = [sounds](std::string_view effect) { return sounds->effects.play_sound(effect); };
  s.sync_autostart = [](bool enabled) { return platform::autostart::sync_autostart(enabled); };
  s.install_update = [](std::string_view version, shell::Desktop& desktop) {
    // The updater gets a callback that exits the desktop with its code. desktop is captured by
    // reference, so it must outlive this call.
    return updater::install_update(version, [&desktop](int code) { desktop.exit(code); });
  };
  return s;
}

}  // namespace zorvane::app
