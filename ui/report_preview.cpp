#include "ui/report_preview.h"

namespace soleprop::qtui {

QString preview_style_sheet() { return {}; }
QString form_preview_html(const FormPreview&) { return {}; }
QString form_preview_hero(const FormPreview&) { return {}; }
QString form_preview_hero_cell(int, std::string_view, std::string_view) { return {}; }
QString form_table_html(const PreviewTable&) { return {}; }
TableLayout form_table_layout(const PreviewTable&) { return {}; }
QString form_table_title(const PreviewTable&) { return {}; }
void save_report_html(Window&, const std::string&) {}
void print_report_html(QWidget*, const std::string&) {}

FormPreviewView::FormPreviewView(const FormPreview&, QWidget* parent) : QGraphicsView(parent) {}
FormPreviewView::~FormPreviewView() = default;
void FormPreviewView::resizeEvent(QResizeEvent* event) { QGraphicsView::resizeEvent(event); }

}  // namespace soleprop::qtui
