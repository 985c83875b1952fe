/*
 * Brings the program up in a fixed order and turns a failure on the way into a message box. The
 * look is set first, so that the box has it too; then the data folder is chosen, because the
 * interface language is read from it, and the language is applied before the first translated
 * text. The splash is painted before the application object and the window are built, and a timer
 * swaps it for the window once the event loop runs. Splash, application object and window live on
 * the stack of one function, which the event loop keeps alive.
 */
#include "core/startup.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QMessageBox>
#include <QPalette>
#include <QSplashScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <memory>
#include <optional>

#include "core/application.h"
#include "core/data_folder.h"
#include "core/splash.h"
#include "platform/folders.h"
#include "translation/interface_language.h"
#include "ui/interface_font.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop {
namespace {

// Counted from the moment the splash is shown, so the time spent building the window is part of
// it.
constexpr qint64 splash_minimum_ms = 700;

}  // namespace

void set_look_and_feel(QApplication& application) {
  QApplication::setApplicationName(QStringLiteral("Tamerix"));
  QApplication::setApplicationVersion(QString::fromLatin1(qVersion()));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/brand/logo.png")));
  QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 10));
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);

  // Read back after the style is set; the roles not listed below keep the values found here.
  QPalette palette = QApplication::palette();
  const std::pair<QPalette::ColorRole, QColor> roles[] = {
      {QPalette::WindowText, QColor(QStringLiteral("#1b2d25"))},
      {QPalette::Text, QColor(QStringLiteral("#1b2d25"))},
      {QPalette::ButtonText, QColor(QStringLiteral("#1b2d25"))},
      {QPalette::Window, QColor(QStringLiteral("#f3f7f3"))},
      {QPalette::Base, QColor(Qt::white)},
      {QPalette::Button, QColor(QStringLiteral("#edf3ed"))},
      {QPalette::Highlight, QColor(QStringLiteral("#cfebd6"))},
      {QPalette::HighlightedText, QColor(QStringLiteral("#193a2f"))},
  };
  // QPalette::All gives active, inactive and disabled widgets the same colour.
  for (const auto& [role, colour] : roles) palette.setBrush(QPalette::All, role, QBrush(colour, Qt::SolidPattern));
  application.setPalette(palette);
  qtui::choose_interface_font();
}

namespace {

// Ends the splash: the window comes up, then the splash closes over it.
void show_after_splash(qtui::Window& window, QSplashScreen& splash) {
  window.show();
  // finish waits for the window to be on screen before it closes the splash, so the window has to
  // be shown first.
  splash.finish(&window);
}

}  // namespace

int run() {
  QStringList arguments = QCoreApplication::arguments();
  // The first argument is the program's own name, not one of the user's.
  if (!arguments.isEmpty()) arguments.removeFirst();
  const std::filesystem::path data_folder = choose_data_folder(arguments, platform::local_app_data_folder());

  i18n::apply_language(i18n::read_language(data_folder));
  QApplication::setApplicationDisplayName(qtui::tr("Тамерикс"));

  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap image =
      screen != nullptr ? splash_pixmap(screen, QGuiApplication::applicationDisplayName()) : QPixmap();
  QSplashScreen splash(screen, image);
  QElapsedTimer shown;
  if (!image.isNull()) {
    const QString title = qtui::tr("Запуск «Тамерикс»");
    splash.setWindowTitle(title);
    splash.setAccessibleName(title);
    splash.show();
    shown.start();
    // The event loop is not running yet, so the splash is drawn here, before the constructors
    // below occupy this thread. User input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  Application app(data_folder);
  // Declared after the application object it refers to, so it is destroyed before it.
  qtui::Window window(app, data_folder);
  if (shown.isValid()) {
    // A start that took 450 ms waits another 250; one that took 900 waits 0, and the window comes
    // up as soon as the event loop runs.
    const qint64 delay = std::max<qint64>(0, splash_minimum_ms - shown.elapsed());
    QTimer::singleShot(std::chrono::milliseconds(delay), &window,
                       [&window, &splash] { show_after_splash(window, splash); });
  } else {
    window.show();
  }
  return QApplication::exec();
}

QString startup_failure_text(const std::exception& error) {
  // The program's own failures are of these three kinds and carry its own
  // messages; "Ошибка базы: …" names SQLite's text after its own words.
  const std::type_info& kind = typeid(error);
  // The types are compared exactly, because std::filesystem::filesystem_error and
  // std::system_error also derive from std::runtime_error, and their system text must not be shown
  // as a message of the program.
  if (kind == typeid(std::runtime_error) || kind == typeid(std::invalid_argument) ||
      kind == typeid(std::overflow_error)) {
    return qtui::tr(error.what());
  }
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&error) != nullptr)
    return qtui::tr("Не удалось открыть папку данных. Проверьте путь и права доступа.");
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return qtui::tr("Недостаточно памяти для запуска программы.");
  return qtui::tr("Не удалось запустить программу из-за непредвиденной ошибки.");
}

int start(QApplication& application) {
  set_look_and_feel(application);
  try {
    // When this throws, the splash and the window are already destroyed by the time the box below
    // opens.
    return run();
  } catch (const std::exception& error) {
    // Plain text: a folder name is shown as it is written, never as markup.
    QMessageBox box(QMessageBox::Critical, qtui::tr("Тамерикс"), startup_failure_text(error), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::NoButton);
    box.exec();
    return 1;
  }
}

}  // namespace soleprop
