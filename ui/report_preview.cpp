/*
 * Builds a declaration's form preview as one HTML document and shows it, or another HTML report,
 * in a modal dialog with print and save buttons. Window::preview_report chooses: with a
 * FormPreview the dialog gets a FormPreviewView drawn from form_preview_html, without one a
 * QTextBrowser with the caller's HTML. form_preview_html joins the hero band, two columns of
 * tables and the links, and form_table_html takes widths and alignment from form_table_layout.
 * Printing and saving use the caller's HTML string, so a change to the preview markup does not
 * reach paper or the saved file.
 */
#include "ui/report_preview.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDesktopServices>
#include <QDialog>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QPen>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "translation/translation.h"
#include "ui/files.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

// toHtmlEscaped leaves the single quote alone, and the tags here quote their attributes with it,
// so the result belongs between tags and not inside an attribute.
QString escaped(std::string_view text) { return qstr(text).toHtmlEscaped(); }

QString number(int value) { return QString::number(value); }

// Widths of n columns that share `total` per cent exactly.
void append_shared_widths(QList<int>& widths, int n, int total) {
  // Each width is the difference of two running totals, so the rounding cancels out: 4 columns
  // sharing 46 get 11, 12, 11 and 12. Dividing 46 by 4 once would give 11 each and lose 2 per
  // cent. With n of zero or less nothing is added.
  for (int i = 0; i < n; ++i) widths.append((i + 1) * total / n - i * total / n);
}

// A rate cell of the places of activity: "3.000000" shows as "3", "1.500000" as "1,5".
std::string rate_text(std::string text) {
  // Without a point the zeros at the end belong to the whole number: "10" has to stay "10".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The room around the cells of a report shown without a form preview (a payslip).
QString report_cell_style() { return QStringLiteral("td { padding: 3px 28px 3px 0px; }"); }

}  // namespace

QString preview_style_sheet() {
  return QStringLiteral(
      "\n"
      "body { color:#21362d; font-size:14px; }\n"
      "h1 { color:#ffffff; font-size:33px; font-weight:700; margin-top:2px; margin-bottom:3px; }\n"
      "h2 { color:#1b3c30; font-size:18px; font-weight:700; margin-top:16px; margin-bottom:5px; }\n"
      "p { margin-top:1px; margin-bottom:1px; }\n"
      ".hero-overline { color:#d0e7d8; font-size:14px; font-weight:600; }\n"
      ".hero-note,.hero-caption { color:#dfeee4; font-size:13px; }\n"
      ".hero-date { color:#ffffff; font-size:20px; font-weight:600; margin-top:4px; }\n"
      ".hero-value { color:#ffffff; font-size:31px; font-weight:700; margin-top:3px; }\n"
      ".alert { color:#654718; font-size:13px; }\n"
      ".report-body { margin-top:10px; }\n"
      ".section-code { color:#456c5b; font-size:13px; font-weight:600; }\n"
      ".data-table { border-collapse:collapse; }\n"
      ".cell,.header,.header-total { padding:4px 8px; border-bottom:1px solid #dce7df; }\n"
      ".header,.header-total { background-color:#e9f0eb; color:#305243; font-size:13px; font-weight:600; }\n"
      ".header-total { background-color:#dcebe0; }\n"
      ".column { padding:0px; border:0px; }\n"
      ".report-links { margin-top:15px; color:#52695c; font-size:13px; }\n"
      "a { color:#376553; }\n");
}

QString form_preview_hero_cell(int width, std::string_view caption, std::string_view date) {
  // All three values are filled in by one call of arg, so a per cent sign followed by a digit in a
  // text is not taken for another place to fill.
  return QStringLiteral(
             "<td width='%1%' valign='middle' bgcolor='#193e32'><p class='hero-caption'>%2</p>"
             "<p class='hero-date'>%3</p></td>")
      .arg(number(width), escaped(translate(caption)), escaped(date));
}

QString form_preview_hero(const FormPreview& preview) {
  const bool with_payment = !preview.payment_due.empty();
  // The cell widths add up to 100 in both cases: 42 + 15 + 15 + 28 with a payment date, 51 + 21 +
  // 28 without one. A change to one of them needs a matching change in another.
  QString html = QStringLiteral(
                     "<table class='hero' width='100%' cellspacing='0' cellpadding='16'><tr>"
                     "<td width='%1%' valign='middle' bgcolor='#193e32'><p class='hero-overline'>%2</p>"
                     "<h1>%3</h1><p class='hero-note'>%4</p></td>")
                     .arg(number(with_payment ? 42 : 51), escaped(preview.period), escaped(preview.title),
                          escaped(translate("Рабочий черновик · Суммы в тенге")));
  html += form_preview_hero_cell(with_payment ? 15 : 21, "Срок сдачи", preview.filing_due);
  if (with_payment) html += form_preview_hero_cell(15, "Срок уплаты ИПН", preview.payment_due);
  html += QStringLiteral(
              "<td width='28%' valign='middle' bgcolor='#255846'><p class='hero-caption'>%1</p>"
              "<p class='hero-value'>%2&nbsp;₸</p></td></tr></table>")
              .arg(escaped(preview.total_label), escaped(preview.total_value));
  if (!preview.notes.empty()) {
    html += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='9'><tr><td bgcolor='#fbf2de'>");
    for (const std::string& note : preview.notes) html += QStringLiteral("<p class='alert'>%1</p>").arg(escaped(note));
    html += QStringLiteral("</td></tr></table>");
  }
  return html;
}

// Picks widths and column roles by the table's kind; each fixed list adds up to 100. The number of
// headers matters for kind 2, which has one set of widths for 9 columns and another for the rest,
// and for kind 5, where it sets how many columns share the remaining width.
TableLayout form_table_layout(const PreviewTable& table) {
  const int n = static_cast<int>(table.header.size());
  switch (table.kind) {
    case 0:
      return {{37, 63}, 2, false, false};
    case 1:
      return {{19, 59, 22}, 2, true, true};
    case 2:
      if (n == 9) return {{12, 25, 8, 8, 9, 8, 8, 8, 14}, 2, true, true};
      return {{15, 36, 12, 12, 12, 13}, 2, true, true};
    case 3:
      return {{61, 13, 13, 13}, 1, false, false};
    case 4:
      return {{29, 15, 11, 16, 15, 14}, 1, false, true};
    case 5: {
      TableLayout layout;
      layout.total_column = true;
      // Kind 5 fixes the first columns and shares out the rest: 22 + 17 + 15 leaves 46, 28 + 18
      // leaves 54. With 6 columns and 3 of them on the left, the last three get 15, 15 and 16.
      if (table.left_columns == 3) {
        layout.widths = {22, 17, 15};
        layout.left_columns = 3;
        append_shared_widths(layout.widths, n - 3, 46);
      } else {
        layout.widths = {28, 18};
        layout.left_columns = table.left_columns;
        append_shared_widths(layout.widths, n - 2, 54);
      }
      return layout;
    }
    default:
      throw std::logic_error("Unknown form table layout");
  }
}

// Returns markup ready for the heading: text from the table is escaped here, and form_table_html
// inserts the result as it stands. Kinds 0 and 3 have fixed titles whatever table.title holds, so
// they are tested before the empty title.
QString form_table_title(const PreviewTable& table) {
  if (table.kind == 0) return tr("Реквизиты ИП");
  if (table.kind == 3) return tr("Численность работников");
  if (table.title.empty()) return tr("Переходящая задолженность");
  const QString title = qstr(table.title);
  // The first separator splits the title and is dropped. It is 3 characters long: in "A · B" it is
  // found at 1, the code is "A" and the rest starts at 4.
  const qsizetype separator = title.indexOf(QStringLiteral(" · "));
  if (separator < 0) return title.toHtmlEscaped();
  return QStringLiteral("<span class='section-code'>%1</span>&nbsp;&nbsp;%2")
      .arg(title.left(separator).toHtmlEscaped(), title.mid(separator + 3).toHtmlEscaped());
}

QString form_table_html(const PreviewTable& table) {
  const TableLayout layout = form_table_layout(table);
  const int n = static_cast<int>(table.header.size());
  QString html = QStringLiteral("<h2>%1</h2><table class='data-table' width='100%' cellspacing='0'><tr>")
                     .arg(form_table_title(table));
  for (int i = 0; i < n; ++i) {
    const QString text = table.kind == 3 && i == 0 ? tr("Показатель") : qstr(table.header[static_cast<std::size_t>(i)]);
    const int width = i < layout.widths.size() ? layout.widths[i] : 0;
    html += QStringLiteral("<th class='%1' width='%2%' align='%3' valign='middle'>%4</th>")
                .arg(layout.total_column && i == n - 1 ? QStringLiteral("header-total") : QStringLiteral("header"),
                     number(width), i < layout.left_columns ? QStringLiteral("left") : QStringLiteral("right"),
                     text.toHtmlEscaped());
  }
  html += QStringLiteral("</tr>");
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    html += QStringLiteral("<tr>");
    for (int c = 0; c < n; ++c) {
      // The header decides the number of columns: a shorter row is filled up with empty cells,
      // shown as a dash, and cells beyond the header are not drawn.
      std::string text = static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : std::string();
      // The rate is shortened before the tests below look at it: "0.000000" becomes "0" and is
      // then muted like any other zero amount.
      if (table.kind == 4 && c == 2) text = rate_text(std::move(text));
      const bool muted = text.empty() || (layout.code_column && c == 0) || (c >= layout.left_columns && text == "0");
      const bool total = layout.total_column && c == n - 1;
      const bool highlighted = static_cast<int>(r) == table.highlighted_row;
      // The first match wins: the highlighted row, then the total column, then the tint of every
      // second row. For the text colour muted comes first, so a zero in the total column takes the
      // muted colour but keeps the heavier weight.
      const char* background = highlighted ? "#dceee3" : total ? "#edf5ef" : r % 2 == 1 ? "#f7faf8" : "#ffffff";
      const char* colour = muted ? "#536b60" : highlighted || total ? "#224e3e" : "#21362d";
      const char* weight = highlighted || total ? "600" : "400";
      // The rich-text reader turns the narrow no-break spaces of an amount into
      // plain spaces, where a narrow column would break the amount apart; kept as
      // written, an amount stays whole on one line.
      const bool amount = c >= layout.left_columns;
      html += QStringLiteral(
                  "<td class='cell' align='%1' valign='middle' bgcolor='%2'>"
                  "<span style='color:%3; font-weight:%4%5'>%6</span></td>")
                  .arg(amount ? QStringLiteral("right") : QStringLiteral("left"), QLatin1String(background),
                       QLatin1String(colour), QLatin1String(weight),
                       amount ? QStringLiteral("; white-space:pre") : QString(),
                       text.empty() ? QStringLiteral("—") : escaped(text));
    }
    html += QStringLiteral("</tr>");
  }
  if (table.rows.empty())
    html += QStringLiteral("<tr><td class='cell' colspan='%1' style='color:#536b60'>%2</td></tr>")
                .arg(number(n), tr("Нет данных за период").toHtmlEscaped());
  html += QStringLiteral("</table>");
  return html;
}

QString form_preview_html(const FormPreview& preview) {
  const bool with_payment = !preview.payment_due.empty();
  QString html = QStringLiteral("<html><body>") + form_preview_hero(preview);
  // The report body is one row of two columns with a gap between them: 37 + 2 + 61 with a payment
  // date, 46 + 2 + 52 without. The first holds the main table, the requisites and the optional
  // extra table, the second the sheets in their given order.
  html += QStringLiteral(
              "<table class='report-body' width='100%' cellspacing='0' cellpadding='0'><tr>"
              "<td class='column' width='%1%' valign='top'>")
              .arg(number(with_payment ? 37 : 46));
  html += form_table_html(preview.main_table);
  html += form_table_html(preview.requisites);
  if (preview.extra_table) html += form_table_html(*preview.extra_table);
  html += QStringLiteral("</td><td width='2%'></td><td class='column' width='%1%' valign='top'>")
              .arg(number(with_payment ? 61 : 52));
  for (const PreviewTable& sheet : preview.sheets) html += form_table_html(sheet);
  // The footer links are the program's own ready markup.
  html += QStringLiteral("</td></tr></table><p class='report-links'>") + qstr(preview.links) +
          QStringLiteral("</p></body></html>");
  return html;
}

FormPreviewView::FormPreviewView(const FormPreview& preview, QWidget* parent) : QGraphicsView(parent) {
  auto* scene = new QGraphicsScene(this);
  setScene(scene);
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(QBrush(QColor(QStringLiteral("#e8efe9")), Qt::SolidPattern));
  // Scroll bars that came and went would change the viewport and start another resize from within
  // resizeEvent, which fits the scene anew each time. Turned off for good, they cannot do that.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignCenter);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

  auto* text = new QGraphicsTextItem;
  text->setFont(font());
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                Qt::LinksAccessibleByKeyboard);
  text->setOpenExternalLinks(true);
  QTextDocument* document = text->document();
  document->setDocumentMargin(24);
  // Lines wrap between words only: a month, a line code or a label word that is
  // wider than its column widens the column instead of breaking in two.
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  document->setDefaultTextOption(option);
  // The style sheet applies to HTML set after it, so it has to come before setHtml.
  document->setDefaultStyleSheet(preview_style_sheet());
  document->setHtml(form_preview_html(preview));
  // The page is laid out at one fixed width and the view scales the result, so lines break at the
  // same places at any window size. The outline and the scene rectangle below are taken from
  // boundingRect and therefore have to follow this call.
  text->setTextWidth(1460);
  scene->addItem(text);

  QPainterPath outline;
  outline.addRoundedRect(text->boundingRect(), 12, 12);
  auto* card = scene->addPath(outline, QPen(QColor(QStringLiteral("#d3e0d6"))), QBrush(Qt::white, Qt::SolidPattern));
  card->setZValue(-1);
  scene->setSceneRect(text->boundingRect().adjusted(-8, -8, 8, 8));
}

FormPreviewView::~FormPreviewView() = default;

void FormPreviewView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // The whole scene is fitted into the view: a long report is drawn smaller rather than scrolled,
  // and the tighter of width and height sets the scale.
  fitInView(sceneRect(), Qt::KeepAspectRatio);
}

void print_report_html(QWidget* parent, const std::string& html, const QString& style_sheet) {
  QPrinter printer(QPrinter::HighResolution);
  if (!print_dialog(parent, printer)) return;
  // A document without a page size of its own: printing lays it out on the
  // printer's pages with margins of 2 cm and numbers each page at its foot.
  QTextDocument document;
  document.setDefaultFont(parent != nullptr ? parent->font() : QApplication::font());
  document.setDefaultStyleSheet(style_sheet);
  document.setHtml(qstr(html));
  document.print(&printer);
}

void save_report_html(Window& window, const std::string& html) {
  // Without a chosen target the call ends with no message. The success message follows write_file,
  // so an exception from writing skips it and reaches the caller.
  const auto target = save_file_dialog(&window, translate("Отчёт") + ".html", {{"*.html", "Документ HTML", true}});
  if (!target) return;
  window.write_file(*target, html);
  window.show_message("Отчёт сохранён.");
}

void Window::preview_report(std::string title, std::string html, const FormPreview* preview) {
  // The dialog lives on the stack and exec holds this method until it closes, so the button
  // actions may keep a reference to it; the HTML they need is copied into them.
  QDialog dialog(this);
  dialog.setWindowTitle(qstr(title));
  auto* layout = new QVBoxLayout(&dialog);
  dialog.setSizeGripEnabled(true);
  // A report without a form preview is laid out with room around its cells, on
  // screen and in print, so that a label does not run into its amount; the
  // saved page keeps the report's own markup.
  const QString style_sheet = preview == nullptr ? report_cell_style() : QString();
  if (preview == nullptr) {
    dialog.resize(dialog_size({990, 720}, dialog_room(this)));
    auto* browser = new QTextBrowser;
    browser->setReadOnly(true);
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->document()->setDefaultStyleSheet(style_sheet);
    browser->setHtml(qstr(html));
    layout->addWidget(browser, 1);
  } else {
    dialog.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    const QSize room = dialog_room(this);
    // Wants 88 per cent of the room, up to 1480 by 900: a room of 1366 by 768 gives 1202 by 676,
    // one of 1920 by 1040 hits both limits. dialog_size then keeps space for the window's frame.
    dialog.resize(dialog_size({std::min(1480, static_cast<int>(std::lround(room.width() * 0.88))),
                               std::min(900, static_cast<int>(std::lround(room.height() * 0.88)))},
                              room));
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    auto* view = new FormPreviewView(*preview, &dialog);
    view->setAccessibleName(qstr(title));
    layout->addWidget(view, 1);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(
      make_button(&dialog, "Печать…", [&dialog, html, style_sheet] { print_report_html(&dialog, html, style_sheet); }));
  buttons->addWidget(make_button(&dialog, "Сохранить HTML…", [this, html] { save_report_html(*this, html); }));
  buttons->addStretch(1);
  auto* close = new QPushButton(qtui::tr("Закрыть"));
  close->setDefault(true);
  close->setProperty("primary", preview != nullptr);
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  dialog.exec();
}

}  // namespace soleprop::qtui
