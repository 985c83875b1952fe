#include "ui/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "core/application.h"
#include "core/text_functions.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

Window::Window(Application& application, std::filesystem::path folder)
    : QMainWindow(nullptr),
      app(application),
      data_folder(std::move(folder)),
      snapshot(json::object()),
      view_state(json::object()) {
  period_end = today();
  period_start = period_end.substr(0, 7) + "-01";
  setMinimumSize(940, 620);
  resize(1260, 850);
  setAcceptDrops(true);
  build();
  try {
    refresh();
  } catch (const std::exception& error) {
    show_message(error.what());
  }
  poll_timer = new QTimer(this);
  poll_timer->setInterval(1300);
  connect(poll_timer, &QTimer::timeout, this, [this] { poll_refresh(); });
  poll_timer->start();
}

Window::~Window() = default;

void Window::build() { setWindowTitle(qtui::tr("Тамерикс")); }

void Window::show_page(int index) {
  page_index = index;
  rebuild_page();
}

void Window::refresh() {
  json next = app.snapshot(period_start, period_end);
  snapshot = std::move(next);
  rebuild_page();
}

void Window::rebuild_page() {}

void Window::apply_period() { refresh(); }

void Window::set_language(int) {}

void Window::show_message(std::string) {}

void Window::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

void Window::dropEvent(QDropEvent* event) { event->ignore(); }

void Window::poll_refresh() {}

void Window::open_partner_site() {}

}  // namespace soleprop::qtui
