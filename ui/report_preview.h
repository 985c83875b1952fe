#pragma once
// The preview of a finished report: the program's own rendering of a
// declaration's form preview, or any HTML report in a plain browser; printing
// and saving use the caller's HTML document.
#include <QGraphicsView>
#include <QList>
#include <QString>
#include <string>
#include <string_view>

#include "declarations/form_preview.h"

namespace soleprop::qtui {

class Window;

// Column layout of one form table.
struct TableLayout {
  QList<int> widths;  // per cent of the table
  int left_columns = 0;
  bool code_column = false;
  bool total_column = false;
};

// The default style sheet of the preview document.
QString preview_style_sheet();
QString form_preview_html(const FormPreview& preview);
QString form_preview_hero(const FormPreview& preview);
QString form_preview_hero_cell(int width, std::string_view caption, std::string_view date);
QString form_table_html(const PreviewTable& table);
// Throws std::logic_error for an unknown table kind.
TableLayout form_table_layout(const PreviewTable& table);
QString form_table_title(const PreviewTable& table);

// Asks for a target and saves the report's HTML there.
void save_report_html(Window& window, const std::string& html);
// Prints the HTML document through the print dialog; the document takes the font of
// `parent` and, beneath the document's own styles, `style_sheet`.
void print_report_html(QWidget* parent, const std::string& html, const QString& style_sheet = {});

// The form preview drawn on a scene that is scaled to fit the view.
class FormPreviewView : public QGraphicsView {
 public:
  FormPreviewView(const FormPreview& preview, QWidget* parent);
  ~FormPreviewView() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace soleprop::qtui
