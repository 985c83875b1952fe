#pragma once
// The tables of the pages: read-only grids that share the page's width among
// their columns by measured text widths, wrap long texts and are as tall as
// their rows, so that the page's scroll area is the only scrolling surface.
#include <QList>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

class QTextLayout;

namespace soleprop::qtui {

class PageTable : public QTableWidget {
 public:
  // wide_column takes the spare width and may be wider (-1: none).
  PageTable(int rows, int columns, int wide_column);
  ~PageTable() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Asks for one fit on the next turn of the event loop.
  void schedule_fit();
  // Fits the columns and rows now (the scheduled fit runs this).
  void fit();

  int wide_column() const { return wide_column_; }
  const QList<int>& min_widths() const { return min_widths_; }
  const QList<int>& preferred_widths() const { return preferred_widths_; }
  // Fits run so far; lets tests see that many changes cost one fit.
  int fit_count() const { return fit_count_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The keys that move the current cell stay in the table, at its ends too,
  // and the page scrolls only as far as the new current row needs to be seen.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void measure();
  // The columns' widths from the narrowest they may be to the widths they ask
  // for, level by level: the fit gives way from the top level down.
  std::vector<QList<int>> width_levels() const;

  int wide_column_;
  bool fit_scheduled_ = false;
  bool widths_dirty_ = true;
  QList<int> min_widths_;
  QList<int> preferred_widths_;
  // The widths that keep a column's figures whole, and its header's words and short lines.
  QList<int> figure_widths_;
  QList<int> word_widths_;
  int fit_count_ = 0;
};

class Window;

// A table of the translated headers and rows of UTF-8 texts; no parent.
PageTable* make_table(Window& window, const QList<QString>& headers,
                      const std::vector<std::vector<std::string>>& rows, int wide_column);

// Enter (either key) and Space on the table's current row run `enter` and `space`
// with that row, wherever the current cell is; a key without its action, or
// pressed with no current row, is left to the table.
void on_row_keys(QTableWidget* table, std::function<void(int row)> enter, std::function<void(int row)> space = {});

// Height of a text laid out in lines of the given width (at least 1).
double text_height(QTextLayout& layout, double width, Qt::Alignment alignment);

}  // namespace soleprop::qtui
