#pragma once
// The main window: the figures of the current month as the last snapshot of
// the application shows them.
#include <QMainWindow>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"

class QLabel;
class QTimer;

namespace soleprop {
class Application;
}

namespace soleprop::qtui {

class Window : public QMainWindow {
 public:
  // Builds the widgets and takes the first snapshot; a failing snapshot is
  // shown in the window instead of ending the program, so that the data can
  // still be mended. Does not show the window.
  Window(Application& app, std::filesystem::path data_folder);
  ~Window() override;

  const json& snapshot() const { return snapshot_; }
  const std::string& period_start() const { return period_start_; }
  const std::string& period_end() const { return period_end_; }

 private:
  // Asks for a new snapshot of the period; on a failure keeps the last one and shows why.
  void refresh_snapshot();
  // While the rates are being checked: a new snapshot, adopted once the check has ended.
  void poll_rates_check();
  void show_snapshot();

  Application& app_;
  std::filesystem::path data_folder_;
  std::string period_start_;
  std::string period_end_;
  json snapshot_;
  std::string failure_;
  QTimer* rates_timer_ = nullptr;
  QLabel* business_ = nullptr;
  QLabel* period_ = nullptr;
  // The figures of the period, one value label per line of the card.
  std::vector<QLabel*> figures_;
  QLabel* errors_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace soleprop::qtui
