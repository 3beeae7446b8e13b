/*
 * Builds the real desktop for page tests and gives them a way to run page scripts and read their
 * answers. start() creates the context and desktop, runs the hooks, then runs the desktop's event
 * loop on its own thread; it waits for the loop's setup and then for `main` to show the page.
 * run() wraps a script so that its value comes back as JSON, and wait_until() polls run().
 * web_processes() finds the children of this process in /proc whose name starts with WebKit's web
 * process name.
 */
#include "page_shell.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/app_windows.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/test_peer.h"
#include "testing/testing.h"

namespace zorvane::shell::gtk {

using namespace std::chrono_literals;

Status open_test_desktop(std::unique_ptr<AppContext>& context, std::unique_ptr<GtkDesktop>& desktop,
                         const std::function<void(AppContext&)>& adjust_context) {
  auto created_context = app::create_app_context(embedded_assets());
  // If the desktop then fails to build, `context` keeps the context made here.
  if (!created_context.ok()) return created_context.error();
  context = std::make_unique<AppContext>(std::move(created_context).value());
  if (adjust_context) adjust_context(*context);
  GtkDesktopOptions options;
  options.single_instance = false;
  auto created = GtkDesktop::create(*context, options);
  if (!created.ok()) return created.error();
  desktop = std::move(created).value();
  return Status();
}

Result<std::unique_ptr<PageShell>> PageShell::start(Hooks hooks) {
  std::unique_ptr<PageShell> shell(new PageShell());
  ZV_RETURN_IF_ERROR(open_test_desktop(shell->context_, shell->desktop_, hooks.adjust_context));
  if (hooks.configure) hooks.configure(*shell->desktop_);

  std::promise<void> ready;
  auto ready_future = ready.get_future();
  PageShell* self = shell.get();
  // The loop's thread is WebKit's main thread: it must outlive the engine, so once the loop has
  // ended it parks instead of exiting (WebKit's clean-up at thread exit waits for a web process
  // that is already gone). The process ends it.
  shell->loop_ = std::thread([self, &ready, setup = std::move(hooks.setup)] {
    self->exit_code_ = self->desktop_->run([&ready, &setup](GtkDesktop& desktop) {
      Status started = setup ? setup(desktop) : Status();
      // The value is set only after `setup` has run, so start() goes on only once the loop is up
      // and the setup is done.
      ready.set_value();
      return started;
    });
    self->loop_done_.set_value();
    std::promise<void>().get_future().wait();
  });
  if (ready_future.wait_for(60s) != std::future_status::ready) {
    // After detaching, `loop_` is no longer joinable, so the destructor returns without calling
    // exit().
    shell->loop_.detach();
    return Error{"the desktop did not start within 60 s"};
  }
  if (!shell->wait_until("main",
                         "return !!window.__ZORVANE__ && document.readyState === 'complete' && "
                         "!!document.querySelector('#root > *');",
                         30s)) {
    return Error{"the window main did not show the page within 30 s"};
  }
  return shell;
}

PageShell::~PageShell() {
  if (!loop_.joinable()) return;
  // The loop thread never returns, so it cannot be joined: it gets up to 60 s to end the loop and
  // is then detached.
  desktop_->exit(0);
  (void)loop_done_.get_future().wait_for(60s);
  loop_.detach();
}

Result<json::Value> PageShell::run(const std::string& label, const std::string& body,
                                   std::chrono::milliseconds timeout) {
  // A value of undefined is sent as the text null, so it parses to a JSON null. For example,
  // "return 1+1;" gives the text 2, which evaluate sends back as a JSON string; the two parses
  // turn it into the number 2.
  const std::string wrapped = "const run = async () => {" + body +
                              "\n}; const v = await run();"
                              " return v === undefined ? 'null' : JSON.stringify(v);";
  Result<std::string> answer =
      shell::gtk::GtkDesktopTestPeer(*desktop_).evaluate(label, wrapped, timeout);
  if (!answer.ok()) return answer.error();
  // evaluate answers the JSON of the returned text; the text is the value's own JSON.
  json::ParseResult outer = json::parse(answer.value());
  if (!outer.ok() || !outer.value->is_string()) return Error{"not a JSON text: " + answer.value()};
  json::ParseResult inner = json::parse(outer.value->as_string());
  if (!inner.ok()) return Error{"not JSON: " + outer.value->as_string()};
  return std::move(*inner.value);
}

bool PageShell::wait_until(const std::string& label, const std::string& body,
                           std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Each try is capped at 5 s, so the wait can end up to 5 s past `timeout`. Errors and values
    // other than true count as not yet.
    Result<json::Value> v = run(label, body, 5s);
    if (v.ok() && v.value().is_bool() && v.value().as_bool()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = zorvane::testing::read_file(entry.path() / "stat");
    // The name in parentheses may itself hold ')', so the fields are read after the last one.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) {
      continue;
    }
    int parent = 0;
    // After ") " come the one-letter state, which %*c skips, and then the parent pid.
    if (std::sscanf(stat.c_str() + name_end + 2, "%*c %d", &parent) == 1 && parent == getpid()) {
      found.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
  }
  return found;
}

}  // namespace zorvane::shell::gtk
