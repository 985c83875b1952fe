#include "ui/files.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/application.h"
#include "core/messages.h"
#include "platform/atomic_file.h"
#include "platform/text_case.h"
#include "translation/translation.h"
#include "translation/write_failures.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

constexpr std::uintmax_t import_file_limit = 25'000'000;
constexpr QSize own_dialog_size(860, 540);

// The files of the data folder that nothing may be saved over.
constexpr std::array<std::string_view, 6> own_files = {
    "books.sqlite3", "books.sqlite3-wal", "books.sqlite3-shm", "books.sqlite3-journal", "rules-cache.json", "ui.ini"};

// The answers that tests set for the next dialogs.
struct DialogAnswers {
  std::optional<QString> file;
  std::function<bool(QPrinter&)> print;
};

DialogAnswers& answers() {
  static DialogAnswers instance;
  return instance;
}

// Takes the answer set for the next file dialog, if any.
std::optional<std::optional<std::filesystem::path>> take_file_answer() {
  auto& file = answers().file;
  if (!file) return std::nullopt;
  const QString path = *std::exchange(file, std::nullopt);
  if (path.isEmpty()) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(to_path(path));
}

// The most links followed on the way to one file, as the system follows them;
// a longer chain (a loop) leads nowhere.
constexpr int link_limit = 40;

// Where the path leads when every link on the way is followed as the system
// follows it: each folder resolved in turn, a relative link from the folder
// that holds it, ".." from where the path has got to, and a last link to a file
// that does not exist yet followed too, so that the name is where the bytes
// would go. Empty when a link cannot be read or the chain is too long.
std::optional<std::filesystem::path> followed(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path start = fs::absolute(path, error);
  if (error) return std::nullopt;
  fs::path reached = start.root_path();
  const fs::path names = start.relative_path();
  std::deque<fs::path> ahead(names.begin(), names.end());
  int links = 0;
  while (!ahead.empty()) {
    fs::path name = std::move(ahead.front());
    ahead.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      reached = reached.parent_path();
      continue;
    }
    fs::path next = reached / name;
    const fs::file_status status = fs::symlink_status(next, error);
    // A name longer than the folder takes leads nowhere either: the save names it too long.
    const bool missing = status.type() == fs::file_type::not_found || error == std::errc::filename_too_long;
    if (error && !missing) return std::nullopt;
    if (fs::is_symlink(status)) {
      if (++links > link_limit) return std::nullopt;
      const fs::path target = fs::read_symlink(next, error);
      if (error) return std::nullopt;
      if (target.is_absolute()) reached = target.root_path();
      const fs::path rest = target.relative_path();
      ahead.insert(ahead.begin(), rest.begin(), rest.end());
      continue;
    }
    reached = std::move(next);
    if (missing || !fs::is_directory(status)) {
      // Nothing further to follow: past a missing name or a file no save can succeed.
      for (const fs::path& rest : ahead) reached /= rest;
      return reached.lexically_normal();
    }
  }
  return reached;
}

// The path with its links followed; the lexical absolute form when they cannot be.
std::filesystem::path resolved(const std::filesystem::path& path) {
  if (auto target = followed(path)) return *std::move(target);
  std::error_code error;
  std::filesystem::path result = std::filesystem::absolute(path, error);
  if (error) result = path;
  return result.lexically_normal();
}

// Saves the bytes at the target through a temporary file beside it that
// replaces the target only once every byte is written and on the disk: a
// failure leaves the target as it was and nothing beside it, and names its
// cause; where the new file is in place but the disk did not confirm its
// folder, the message says that it is saved and not confirmed. A symbolic link is written through, so the file it names gets the
// bytes. A new file is its owner's alone; one that is replaced keeps its mode,
// unless `owner_only` makes the saved file its owner's alone in any case.
void save_bytes(const std::filesystem::path& data_folder, const std::filesystem::path& target,
                const std::string& bytes, bool owner_only) {
  // The file the links lead to is the one checked and the one written, so that
  // no link (to a file that is not there yet included) takes the bytes elsewhere.
  const std::optional<std::filesystem::path> destination = followed(target);
  if (!destination)
    throw std::runtime_error(translate("Не удалось сохранить файл. Проверьте доступ к выбранной папке."));
  for (const std::string_view name : own_files) {
    if (same_file(*destination, data_folder / std::filesystem::path(std::string(name))))
      throw std::runtime_error(translate("Выберите другое имя файла. Этот файл используется программой."));
  }
  // What saves cut short by a kill left beside this target goes first.
  platform::remove_temporaries_of_ended_processes(*destination);
  try {
    platform::replace_file(*destination, platform::temporary_path_beside(*destination), bytes,
                           owner_only ? platform::FileAccess::owner_only : platform::FileAccess::kept_or_owner_only);
  } catch (const platform::FileReplaceError& error) {
    throw std::runtime_error(i18n::save_failure(error, *destination));
  }
}

// The type column of the file dialogs in the interface language. Folders,
// drives and links are named by the toolkit through the dialog translator; a
// file is named by the toolkit from the type database of the system, which
// speaks only the languages it carries, so outside English a file is named here
// from its extension: "Файл HTML". The language is the one of the thread that
// makes the dialog, whichever thread the model asks on.
class FileKinds : public QFileIconProvider {
 public:
  FileKinds() : language_(i18n::current_language()) {}

  QString type(const QFileInfo& info) const override {
    if (language_ == 2 || !info.isFile()) return QFileIconProvider::type(info);
    const QString suffix = info.suffix();
    const QString kind = suffix.isEmpty() ? i18n::lookup_translation(QStringLiteral("Qt:File"), language_)
                                          : i18n::lookup_translation(QStringLiteral("Qt:%1 File"), language_);
    if (kind.isEmpty()) return QFileIconProvider::type(info);
    return suffix.isEmpty() ? kind : kind.arg(suffix.toUpper());
  }

 private:
  int language_;
};

// A text of the dictionary in `language`: the key itself in Russian, or where
// the dictionary has none.
QString text_in(int language, const char* key) {
  const QString source = QString::fromUtf8(key);
  if (language == 0) return source;
  const QString text = i18n::lookup_translation(source, language);
  return text.isEmpty() ? source : text;
}

// The sizes and dates of the file list as the interface language writes them:
// the toolkit writes them in the system's locale, which is not the interface's.
// Sizes in the units a user of the language reads ("25,65 КБ"), dates with the
// whole year. The language and locale are those of the thread that makes the
// dialog.
class FileTexts : public QStyledItemDelegate {
 public:
  FileTexts(const QFileSystemModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {
    const int language = i18n::current_language();
    for (std::size_t unit = 0; unit < std::size(unit_keys); ++unit) units_[unit] = text_in(language, unit_keys[unit]);
    date_format_ = locale_.dateFormat(QLocale::ShortFormat);
    if (!date_format_.contains(QStringLiteral("yyyy"))) date_format_.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    date_format_ += QLatin1Char(' ') + locale_.timeFormat(QLocale::ShortFormat);
  }

  // The text a cell of the list shows.
  QString shown(const QModelIndex& index) const {
    if (index.column() == size_column) return model_.isDir(index) ? QString() : size_text(model_.size(index));
    if (index.column() == date_column) return locale_.toString(model_.lastModified(index), date_format_);
    return index.data(Qt::DisplayRole).toString();
  }

  static constexpr int size_column = 1;
  static constexpr int date_column = 3;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == size_column || index.column() == date_column) option->text = shown(index);
  }

 private:
  static constexpr const char* unit_keys[] = {"{0} Б", "{0} КБ", "{0} МБ", "{0} ГБ", "{0} ТБ"};

  QString size_text(qint64 bytes) const {
    if (bytes < 1024) return QString(units_[0]).replace(QStringLiteral("{0}"), locale_.toString(bytes));
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 1;
    while (value >= 1024 && unit + 1 < std::size(unit_keys)) {
      value /= 1024;
      ++unit;
    }
    return QString(units_[unit]).replace(QStringLiteral("{0}"), locale_.toString(value, 'f', 2));
  }

  const QFileSystemModel& model_;
  QLocale locale_;
  std::array<QString, std::size(unit_keys)> units_;
  QString date_format_;
};

// Fits the size, type and date columns of a dialog's file list to the texts
// they show as a folder's rows come in, and the name column to the room left:
// every row is measured once, as it comes, by the advance of its text, and a
// column is re-laid only when its width changes, so that a folder of many
// thousands of rows in many batches costs in proportion to its rows. Named
// "fileColumns"; its properties count the columns re-laid ("fits") and the
// rows measured ("measured").
class FileColumns : public QObject {
 public:
  FileColumns(QTreeView& tree, const QFileSystemModel& model, const FileTexts& texts, QObject* parent)
      : QObject(parent), tree_(tree), model_(model), texts_(texts) {
    setObjectName(QStringLiteral("fileColumns"));
    setProperty("fits", 0);
    setProperty("measured", 0);
    QHeaderView* header = tree.header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, this,
                     [this](const QModelIndex& parent, int first, int last) {
                       if (parent == tree_.rootIndex()) take_rows(first, last);
                     });
    // Another folder: measured once the list shows it (the dialog sets the
    // list's root after the model's); one shown before comes from the model's
    // cache without new rows.
    QObject::connect(&model, &QFileSystemModel::rootPathChanged, this, [this] { start_folder(); },
                     Qt::QueuedConnection);
    start_folder();
  }

 private:
  static constexpr int first_measured = 1;
  static constexpr int last_measured = 3;

  // Measures the rows the root folder holds now, from the headers up.
  void start_folder() {
    for (int column = first_measured; column <= last_measured; ++column) {
      widest_[column] = tree_.header()->sectionSizeHint(column);
      widest_advance_[column] = 0;
    }
    const int rows = model_.rowCount(tree_.rootIndex());
    if (rows > 0) take_rows(0, rows - 1);
    else apply();
  }

  void take_rows(int first, int last) {
    setProperty("measured", property("measured").toInt() + (last - first + 1));
    const QFontMetrics metrics(tree_.font());
    const QModelIndex root = tree_.rootIndex();
    for (int row = first; row <= last; ++row) {
      for (int column = first_measured; column <= last_measured; ++column) {
        const QModelIndex index = model_.index(row, column, root);
        const QString text = texts_.shown(index);
        // Texts that differ only in their digits are as wide as each other
        // (the fonts of a file list write digits of one width): measured once.
        QString shape = text;
        for (QChar& c : shape) {
          if (c.isDigit()) c = QLatin1Char('0');
        }
        auto known = advances_[column].constFind(shape);
        if (known == advances_[column].constEnd()) known = advances_[column].insert(shape, metrics.horizontalAdvance(text));
        const int advance = *known;
        if (advance <= widest_advance_[column]) continue;
        // A text wider than any before: the delegate says how wide its cell is.
        widest_advance_[column] = advance;
        QStyleOptionViewItem option;
        option.initFrom(&tree_);
        option.widget = &tree_;
        option.font = tree_.font();
        widest_[column] = std::max(widest_[column], texts_.sizeHint(option, index).width());
      }
    }
    apply();
  }

  void apply() {
    for (int column = first_measured; column <= last_measured; ++column) {
      if (tree_.columnWidth(column) == widest_[column]) continue;
      tree_.setColumnWidth(column, widest_[column]);
      setProperty("fits", property("fits").toInt() + 1);
    }
  }

  QTreeView& tree_;
  const QFileSystemModel& model_;
  const FileTexts& texts_;
  std::array<int, last_measured + 1> widest_{};
  std::array<int, last_measured + 1> widest_advance_{};
  std::array<QHash<QString, int>, last_measured + 1> advances_;
};

// The side list of places as wide as its longest name, so that no name is cut.
class SidebarWidth : public QObject {
 public:
  SidebarWidth(QListView& sidebar, QObject* parent) : QObject(parent), sidebar_(sidebar) {
    parent->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Show) {
      const int names = sidebar_.sizeHintForColumn(0);
      if (names > 0) {
        const int scroll_bar = sidebar_.verticalScrollBar()->isVisible() ? sidebar_.verticalScrollBar()->width() : 0;
        sidebar_.setMinimumWidth(names + 2 * sidebar_.frameWidth() + scroll_bar + 8);
      }
    }
    return false;
  }

 private:
  QListView& sidebar_;
};

// The toolkit's own (non-native) file dialog, its file kinds named by `kinds`,
// its sizes and dates written in the interface language, its columns fitted
// to what they show and its places named whole.
void use_own_dialog(QFileDialog& dialog, FileKinds& kinds) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Room for a statement's name beside its size, type and date: the toolkit's own size is narrower.
  dialog.resize(dialog_size(own_dialog_size, dialog_room(dialog.parentWidget())));
  dialog.setIconProvider(&kinds);
  if (auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) new SidebarWidth(*sidebar, &dialog);
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* model = tree != nullptr ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr;
  if (model == nullptr) return;
  auto* texts = new FileTexts(*model, tree);
  tree->setItemDelegate(texts);
  new FileColumns(*tree, *model, *texts, &dialog);
}

// Runs a save of the user's. A refused one is said on the status line too, in
// place of what an earlier save said there, and goes on to the warning box.
template <class Save>
void save_or_say_why(Window& window, Save save) {
  try {
    save();
  } catch (const std::exception& error) {
    window.show_failure(error.what());
    throw;
  }
}

}  // namespace

QString filter_text(const std::vector<FieldOption>& filters) {
  QStringList pieces;
  for (const FieldOption& filter : filters) {
    QString patterns = qstr(filter.value);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    pieces.append(tr(filter.label) + QStringLiteral(" (") + patterns + QStringLiteral(")"));
  }
  return pieces.join(QStringLiteral(";;"));
}

std::filesystem::path to_path(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // The UTF-8 bytes as they are: no conversion through the C library's locale.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())));
}

QString from_path(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  return platform::equal_ignoring_case(from_path(resolved(a)).toStdU16String(),
                                       from_path(resolved(b)).toStdU16String());
}

std::optional<std::filesystem::path> open_file_dialog(QWidget* parent, const std::vector<FieldOption>& filters) {
  if (auto answer = take_file_answer()) return *answer;
  FileKinds kinds;
  QFileDialog dialog(parent, tr("Открыть файл"), QString(), filter_text(filters));
  use_own_dialog(dialog, kinds);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QString chosen = dialog.selectedFiles().value(0);
  if (chosen.isEmpty()) return std::nullopt;
  return to_path(chosen);
}

std::optional<std::filesystem::path> save_file_dialog(QWidget* parent, const std::string& suggested,
                                                      const std::vector<FieldOption>& filters) {
  if (auto answer = take_file_answer()) return *answer;
  if (QWidget* modal = QApplication::activeModalWidget()) parent = modal;
  FileKinds kinds;
  QFileDialog dialog(parent, tr("Сохранить файл"), QString(), filter_text(filters));
  use_own_dialog(dialog, kinds);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString name = qstr(suggested);
  dialog.selectFile(name);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0 && dot + 1 < name.size()) dialog.setDefaultSuffix(name.mid(dot + 1));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return to_path(files.front());
}

bool print_dialog(QWidget* parent, QPrinter& printer) {
  if (auto answer = std::exchange(answers().print, nullptr)) return answer(printer);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(tr("Печать"));
  return dialog.exec() == QDialog::Accepted;
}

void set_next_file_dialog_answer(const QString& path) { answers().file = path; }

void set_next_print_dialog_answer(std::function<bool(QPrinter&)> answer) { answers().print = std::move(answer); }

void clear_dialog_answers() { answers() = DialogAnswers{}; }

std::string read_import_file(const std::filesystem::path& path) {
  std::error_code error;
  // A folder opens like a file here but has no bytes to read.
  if (std::filesystem::is_directory(path, error))
    throw std::runtime_error(translate("Не удалось прочитать выбранный файл."));
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(translate("Не удалось прочитать выбранный файл."));
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0 || !file) throw std::runtime_error(translate("Не удалось прочитать выбранный файл."));
  if (static_cast<std::uintmax_t>(size) > import_file_limit)
    throw std::runtime_error(translate("Разделите экспорт Kaspi на файлы до 25 МБ."));
  file.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.read(bytes.data(), size);
  // Fewer bytes than measured, or more behind them: the file changed under us.
  if (file.gcount() != size || file.peek() != std::char_traits<char>::eof())
    throw std::runtime_error(translate("Файл изменился во время чтения."));
  return bytes;
}

void Window::write_file(const std::filesystem::path& target, const std::string& bytes) {
  save_or_say_why(*this, [&] { save_bytes(data_folder, target, bytes, false); });
}

void Window::backup_database() {
  const std::vector<FieldOption> filters = {{"*.sqlite3", "Резервная копия SQLite", true}};
  const std::string suggested = translate("Тамерикс") + " — " + period_end + ".sqlite3";
  const auto target = save_file_dialog(this, suggested, filters);
  if (!target) return;
  // The copy holds the whole book: it is for its owner's eyes alone, whoever may read the folder.
  // Where the data folder has no room for the copy it is made beside the target.
  save_or_say_why(*this, [&] { save_bytes(data_folder, *target, app.book.backup(target->parent_path()), true); });
  show_message("Резервная копия сохранена.");
}

}  // namespace soleprop::qtui
