#include "ui/page_table.h"

#include <QTextLayout>

namespace soleprop::qtui {

PageTable::PageTable(int rows, int columns, int wide_column) : QTableWidget(rows, columns), wide_column_(wide_column) {}
PageTable::~PageTable() = default;
QSize PageTable::sizeHint() const { return {240, minimumHeight()}; }
QSize PageTable::minimumSizeHint() const { return {32, minimumHeight()}; }
void PageTable::schedule_fit() {}
void PageTable::fit() {}
void PageTable::measure() {}
void PageTable::resizeEvent(QResizeEvent* event) { QTableWidget::resizeEvent(event); }

PageTable* make_table(Window&, const QList<QString>& headers, const std::vector<std::vector<std::string>>& rows,
                      int wide_column) {
  return new PageTable(static_cast<int>(rows.size()), static_cast<int>(headers.size()), wide_column);
}

double text_height(QTextLayout&, double, Qt::Alignment) { return 0; }

std::vector<int> share_widths(const QList<int>&, const QList<int>&, int, int) { return {}; }

}  // namespace soleprop::qtui
