#include "ui/page_table.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

constexpr int header_padding = 23;
constexpr int minimum_column = 34;
constexpr int line_cap = 225;
constexpr int wide_line_cap = 400;
constexpr int wide_floor = 125;
// A column whose lines are each at most this wide (a short name, a code)
// keeps them on one line before a header keeps its text on one line.
constexpr int short_column = 125;
// The width a cell's text loses in its column, in measuring and fitting as in
// painting: the insets of 6 on either side and the grid line, or with a check
// box 27 on the left in place of 6.
constexpr int text_reduction = 13;
constexpr int check_text_reduction = 34;
// Above and below the lines of a cell, so that wrapped lines keep about the
// margins of a line in a row of the default height.
constexpr int row_padding = 12;
constexpr int default_row_height = 28;

// A cell that shows a check box. Every table item may be checked by the user
// unless its flags say otherwise, but only one with a check state shows the box.
bool has_check_box(const QTableWidgetItem* item) {
  return item != nullptr && item->data(Qt::CheckStateRole).isValid();
}

// The window's style sheet draws the header texts at weight 600; they are
// measured and wrapped as drawn.
QFont drawn_header_font(const QHeaderView& header) {
  QFont font = header.font();
  font.setWeight(std::max(font.weight(), QFont::DemiBold));
  return font;
}

// The column header: a text wider than its column wraps between words onto
// more lines, and the header grows to show them all instead of cutting the text.
class WrappedHeader : public QHeaderView {
 public:
  explicit WrappedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setTextElideMode(Qt::ElideNone);
    setDefaultAlignment(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) | Qt::Alignment(Qt::TextWordWrap));
    setSectionsClickable(true);
    // A selected section would be drawn bold, wider than it was wrapped for.
    setHighlightSections(false);
  }

  QSize sizeHint() const override {
    QSize hint = QHeaderView::sizeHint();
    if (model() == nullptr) return hint;
    const QFontMetrics metrics(drawn_header_font(*this));
    int extra = 0;
    for (int c = 0; c < count(); ++c) {
      const QString text = model()->headerData(c, orientation()).toString();
      if (text.isEmpty() || isSectionHidden(c)) continue;
      QStyleOptionHeader option;
      initStyleOptionForIndex(&option, c);
      option.rect = QRect(0, 0, sectionSize(c), hint.height());
      const int width = std::max(1, style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width());
      const int lines = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
      extra = std::max(extra, lines - metrics.height());
    }
    hint.setHeight(hint.height() + extra);
    return hint;
  }
};

// Paints a cell's text wrapped over as many lines as it needs, centred vertically.
class WrappedCell : public QStyledItemDelegate {
 public:
  explicit WrappedCell(QObject* parent) : QStyledItemDelegate(parent) {}
  ~WrappedCell() override = default;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    const QStyle* style = copy.widget != nullptr ? copy.widget->style() : QApplication::style();
    const QString text = copy.text;
    copy.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &copy, painter, copy.widget);

    const bool checked_item = copy.features & QStyleOptionViewItem::HasCheckIndicator;
    const QRect area = copy.rect.adjusted(checked_item ? 27 : 6, 2, -6, -2);
    QTextLayout layout(text, copy.font);
    const double height = text_height(layout, area.width(), copy.displayAlignment);

    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    const QPalette::ColorGroup group = (copy.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette::ColorRole role = (copy.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->setPen(copy.palette.color(group, role));
    layout.draw(painter, QPointF(area.left(), area.top() + std::max(0.0, (area.height() - height) / 2)));
    painter->restore();
  }
};

// A cell's text as the item delegate paints it: a line break becomes the
// separator at which a text layout starts a new line.
QString painted_text(const QTableWidgetItem& cell) {
  QString text = cell.text();
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

// The width in which a line of text is laid out on one line: its advance and,
// where its last glyph reaches past its advance, that much more, as the text
// layout allows for it before it breaks the line; rounded up.
int unbroken_width(const QString& line, const QFontMetricsF& metrics) {
  double width = metrics.horizontalAdvance(line);
  if (!line.isEmpty()) {
    const QChar last = line.back();
    if (!last.isSurrogate()) width += std::max(0.0, -metrics.rightBearing(last));
  }
  return static_cast<int>(std::ceil(width));
}

// Whether a line is a figure: an amount, a date, a month, a rate or a count,
// with its signs, separators and the tenge sign. A figure never breaks.
bool is_figure(const QString& line) {
  bool digits = false;
  for (const QChar c : line) {
    if (c.isDigit()) {
      digits = true;
      continue;
    }
    if (c.isSpace()) continue;
    switch (c.unicode()) {
      case u',': case u'.': case u'-': case u'+': case u':': case u'/': case u'%':
      case u'(': case u')': case u'\u2212': case u'\u2013': case u'\u20B8':
        continue;
      default:
        return false;
    }
  }
  return digits || line.trimmed() == QStringLiteral("\u2014");
}

// The width a header needs to show its longest word whole: narrower than
// that, the word would be cut instead of wrapped.
int longest_word_width(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  return widest;
}

// The column widths for the viewport width W from the minimum and preferred
// widths: all the preferred widths fit, the spare width goes to the wide
// column, or in equal shares without one; between the two sums, each column
// its minimum and a share of the rest in proportion to what it lacks of its
// preferred width; narrower than the minimums, equal widths. They sum to W
// exactly; empty when there are no columns or W < column count.
std::vector<int> share_widths(const QList<int>& min_widths, const QList<int>& preferred_widths, int wide_column,
                              int viewport_width) {
  const int n = static_cast<int>(std::min(min_widths.size(), preferred_widths.size()));
  if (n == 0 || viewport_width < n) return {};
  const bool has_wide = wide_column >= 0 && wide_column < n;
  // Sums in 64 bits: a width times a difference must not overflow.
  std::int64_t sum_min = 0;
  std::int64_t sum_preferred = 0;
  for (int i = 0; i < n; ++i) {
    sum_min += min_widths[i];
    sum_preferred += preferred_widths[i];
  }
  const std::int64_t width = viewport_width;
  std::vector<int> widths(static_cast<std::size_t>(n));
  std::int64_t given = 0;
  std::int64_t running = 0;
  for (int i = 0; i < n; ++i) {
    std::int64_t w = 0;
    if (width >= sum_preferred) {
      w = preferred_widths[i];
      if (!has_wide)
        w += (width - sum_preferred) / n;
      else if (i == wide_column)
        w += width - sum_preferred;
    } else if (width >= sum_min) {
      const std::int64_t spare = width - sum_min;
      const std::int64_t span = sum_preferred - sum_min;
      const std::int64_t own = preferred_widths[i] - min_widths[i];
      w = min_widths[i] + spare * (running + own) / span - spare * running / span;
      running += own;
    } else {
      w = width / n;
    }
    if (i == n - 1) w = width - given;
    widths[static_cast<std::size_t>(i)] = static_cast<int>(w);
    given += w;
  }
  return widths;
}

// The column widths for the viewport width W from levels of widths, each level
// at least as wide as the one before in every column, the last the preferred
// widths: from the highest level that fits, the columns share the rest of W in
// proportion to what they lack of the next level (at the top, as share_widths
// gives the spare width); narrower than the first level, equal widths. They sum
// to W exactly; empty when there are no columns or W < column count.
std::vector<int> fit_widths(const std::vector<QList<int>>& levels, int wide_column, int viewport_width) {
  if (levels.empty()) return {};
  const QList<int>& top = levels.back();
  const auto sum = [](const QList<int>& widths) {
    std::int64_t total = 0;
    for (const int width : widths) total += width;
    return total;
  };
  // The highest level that fits: from there the columns share what is left
  // on the way to the next level, or at the top take the spare width.
  for (std::size_t k = levels.size(); k-- > 0;) {
    if (sum(levels[k]) > viewport_width) continue;
    if (k + 1 == levels.size()) return share_widths(top, top, wide_column, viewport_width);
    return share_widths(levels[k], levels[k + 1], wide_column, viewport_width);
  }
  return share_widths(levels.front(), levels.front(), wide_column, viewport_width);
}

// The keys of a table's rows, watched before the table's own handling.
class RowKeys : public QObject {
 public:
  RowKeys(QTableWidget* table, std::function<void(int)> enter, std::function<void(int)> space)
      : QObject(table), table_(table), enter_(std::move(enter)), space_(std::move(space)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != table_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    const std::function<void(int)>* action = nullptr;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) action = &enter_;
    else if (key->key() == Qt::Key_Space) action = &space_;
    const int row = table_->currentRow();
    if (action == nullptr || !*action || row < 0) return false;
    // A copy: the action may rebuild the page and delete this table with its filter.
    const std::function<void(int)> run = *action;
    run(row);
    return true;
  }

 private:
  QTableWidget* table_;
  std::function<void(int)> enter_;
  std::function<void(int)> space_;
};

}  // namespace

void on_row_keys(QTableWidget* table, std::function<void(int row)> enter, std::function<void(int row)> space) {
  table->installEventFilter(new RowKeys(table, std::move(enter), std::move(space)));
}

double text_height(QTextLayout& layout, double width, Qt::Alignment alignment) {
  QTextOption option;
  option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double line_width = std::max(1.0, width);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(line_width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

PageTable::PageTable(int rows, int columns, int wide_column) : QTableWidget(rows, columns), wide_column_(wide_column) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  setItemDelegate(new WrappedCell(this));
  QHeaderView* header = new WrappedHeader(this);
  setHorizontalHeader(header);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setMinimumSectionSize(1);
  connect(model(), &QAbstractItemModel::dataChanged, this, [this] {
    widths_dirty_ = true;
    schedule_fit();
  });
}

PageTable::~PageTable() = default;

QSize PageTable::sizeHint() const { return {240, minimumHeight()}; }

QSize PageTable::minimumSizeHint() const { return {32, minimumHeight()}; }

void PageTable::schedule_fit() {
  if (fit_scheduled_) return;
  fit_scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    fit_scheduled_ = false;
    fit();
  });
}

void PageTable::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) schedule_fit();
}

void PageTable::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTableWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      break;
    default:
      return;
  }
  // The table shows all its rows and never scrolls: a move it could not make
  // (past its last row, say) would otherwise reach the page and scroll it away.
  event->accept();
  const QModelIndex now = currentIndex();
  if (!now.isValid() || now == before) return;
  for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(above);
    if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(this)) continue;
    const QRect cell = visualRect(now);
    const QPoint middle = viewport()->mapTo(area->widget(), cell.center());
    area->ensureVisible(middle.x(), middle.y(), 0, cell.height() / 2 + 4);
    return;
  }
}

void PageTable::measure() {
  min_widths_.clear();
  preferred_widths_.clear();
  figure_widths_.clear();
  word_widths_.clear();
  const QFontMetrics header_metrics(drawn_header_font(*horizontalHeader()));
  const QFontMetricsF cell_metrics(font());
  for (int c = 0; c < columnCount(); ++c) {
    const QTableWidgetItem* header = horizontalHeaderItem(c);
    const QString header_text = header != nullptr ? header->text() : QString();
    const int minimum = std::max(minimum_column, header_metrics.horizontalAdvance(header_text) + header_padding);
    int preferred = minimum;
    // The widths that keep the column's figures, and its lines if all are
    // short, on one line; 0 where some line may break.
    int figures = 0;
    int lines = 0;
    bool all_figures = true;
    bool all_short = true;
    const int cap = c == wide_column_ ? wide_line_cap : line_cap;
    for (int r = 0; r < rowCount(); ++r) {
      const QTableWidgetItem* cell = item(r, c);
      if (cell == nullptr) continue;
      const int extra = has_check_box(cell) ? check_text_reduction : text_reduction;
      for (const QString& line : cell->text().split(QLatin1Char('\n'))) {
        if (line.isEmpty()) continue;
        const int whole = unbroken_width(line, cell_metrics) + extra;
        preferred = std::max(preferred, std::min(cap, whole));
        lines = std::max(lines, whole);
        if (is_figure(line)) figures = std::max(figures, whole);
        else all_figures = false;
        if (whole > short_column) all_short = false;
      }
    }
    if (c == wide_column_) preferred = std::max(preferred, wide_floor);
    const int words = std::max(minimum_column, longest_word_width(header_text, header_metrics) + header_padding);
    min_widths_.append(minimum);
    preferred_widths_.append(preferred);
    figure_widths_.append(std::max(minimum_column, all_figures ? figures : 0));
    word_widths_.append(std::max(words, all_short ? lines : 0));
  }
}

std::vector<QList<int>> PageTable::width_levels() const {
  // From the narrowest a column may be to the width it asks for: first its
  // figures whole (an amount, a date never breaks); then its header's words
  // and its short lines whole; then its header on one line; then every line
  // as long as it asks. A level is never narrower than the one before.
  std::vector<QList<int>> levels(5);
  for (qsizetype c = 0; c < min_widths_.size(); ++c) {
    levels[0].append(minimum_column);
    levels[1].append(std::max(levels[0].back(), figure_widths_[c]));
    levels[2].append(std::max(levels[1].back(), word_widths_[c]));
    levels[3].append(std::max(levels[2].back(), min_widths_[c]));
    levels[4].append(std::max(levels[3].back(), preferred_widths_[c]));
  }
  return levels;
}

void PageTable::fit() {
  const int n = columnCount();
  const int width = viewport()->width();
  if (n == 0 || width < n) return;
  ++fit_count_;
  if (widths_dirty_) {
    measure();
    widths_dirty_ = false;
  }
  const std::vector<int> widths = fit_widths(width_levels(), wide_column_, width);
  for (int c = 0; c < n; ++c) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  // The header's height follows the new widths now, not on a later turn.
  updateGeometries();

  for (int r = 0; r < rowCount(); ++r) {
    int height = default_row_height;
    for (int c = 0; c < n; ++c) {
      const QTableWidgetItem* cell = item(r, c);
      if (cell == nullptr || cell->text().isEmpty()) continue;
      const QFont cell_font = cell->font().resolve(font());
      QTextLayout layout(painted_text(*cell), cell_font);
      const int reduction = has_check_box(cell) ? check_text_reduction : text_reduction;
      const double text = text_height(layout, widths[static_cast<std::size_t>(c)] - reduction,
                                      Qt::Alignment(cell->textAlignment()));
      height = std::max(height, static_cast<int>(std::ceil(text)) + row_padding);
    }
    setRowHeight(r, height);
  }

  const int rows_height = rowCount() > 0 ? verticalHeader()->length() : default_row_height;
  const int table_height = horizontalHeader()->sizeHint().height() + rows_height + 2 * frameWidth() + 3;
  if (minimumHeight() != table_height || maximumHeight() != table_height) setFixedHeight(table_height);
}

PageTable* make_table(Window& /*window*/, const QList<QString>& headers,
                      const std::vector<std::vector<std::string>>& rows, int wide_column) {
  const int columns = static_cast<int>(headers.size());
  auto* table = new PageTable(static_cast<int>(rows.size()), columns, wide_column);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setAlternatingRowColors(true);
  // Tab leaves the table for the next control of the page; the arrows move between its cells.
  table->setTabKeyNavigation(false);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(default_row_height);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    for (std::size_t j = 0; j < row.size() && j < static_cast<std::size_t>(columns); ++j) {
      const QString text = qstr(row[j]);
      auto* cell = new QTableWidgetItem(text);
      // A tool tip that looks like markup would be shown as rich text: give it as
      // rich text that holds the escaped cell text, so that it shows literally.
      if (!text.isEmpty())
        cell->setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped()));
      table->setItem(static_cast<int>(i), static_cast<int>(j), cell);
    }
  }
  table->schedule_fit();
  return table;
}

}  // namespace soleprop::qtui
