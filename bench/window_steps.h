#pragma once
// Steps of the benchmarks that drive the real window.
#include <QApplication>
#include <QCoreApplication>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "core/startup.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop::bench {

// Turns the event loop until the page's scheduled fits and paints are done.
inline void settle(qtui::Window& window) {
  QApplication::processEvents();
  QApplication::processEvents();
  window.repaint();
}

// Runs `act` on the next visible modal widget other than `current`.
inline void on_next_modal(QWidget* current, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, current, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == current || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start(1);
}

// The push button under `root` that shows the program text `text`.
inline QPushButton* button(QWidget* root, const char* text) {
  for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
    if (candidate->text() == qtui::tr(text)) return candidate;
  }
  return nullptr;
}

// The child of startup_seconds: the program's own start-up, which prints
// "shown" and ends as soon as its window is visible.
inline int startup_child(int argc, char** argv) {
  QApplication application(argc, argv);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<qtui::Window*>(widget) != nullptr && widget->isVisible()) {
        std::printf("shown\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
      }
    }
  });
  watch.start(1);
  return start(application);
}

}  // namespace soleprop::bench
