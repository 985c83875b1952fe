#pragma once
// What a printed PDF file shows: the words of each page with their boxes, as
// pdftotext of poppler-utils reads them back from the file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <vector>

namespace soleprop::testing {

struct PrintedWord {
  QString text;
  QRectF box;  // in points from the top left corner of the page
};

struct PrintedPage {
  QSizeF size;  // in points
  std::vector<PrintedWord> words;
};

// The pages of a PDF file; none, with a failure, when the file cannot be read.
inline std::vector<PrintedPage> printed_pages(const QString& pdf) {
  QProcess reader;
  reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
  if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
    ADD_FAILURE() << "pdftotext (poppler-utils) could not read " << pdf.toStdString() << ": "
                  << reader.errorString().toStdString() << ' ' << reader.readAllStandardError().toStdString();
    return {};
  }
  std::vector<PrintedPage> pages;
  QXmlStreamReader xml(reader.readAllStandardOutput());
  const auto number = [&xml](const char* name) { return xml.attributes().value(QLatin1String(name)).toDouble(); };
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("page")) {
      pages.push_back({QSizeF(number("width"), number("height")), {}});
    } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
      const QPointF top_left(number("xMin"), number("yMin"));
      const QPointF bottom_right(number("xMax"), number("yMax"));
      pages.back().words.push_back({xml.readElementText(), QRectF(top_left, bottom_right)});
    }
  }
  if (xml.hasError()) ADD_FAILURE() << "pdftotext output: " << xml.errorString().toStdString();
  return pages;
}

// The lines of print of a page from top to bottom, each line's words from left
// to right; the words of one line share their vertical middle.
inline std::vector<std::vector<PrintedWord>> printed_lines(const PrintedPage& page) {
  std::vector<PrintedWord> words = page.words;
  std::sort(words.begin(), words.end(), [](const PrintedWord& a, const PrintedWord& b) {
    return a.box.center().y() < b.box.center().y();
  });
  std::vector<std::vector<PrintedWord>> lines;
  for (const PrintedWord& word : words) {
    if (lines.empty() || std::abs(lines.back().front().box.center().y() - word.box.center().y()) > 1.0)
      lines.emplace_back();
    lines.back().push_back(word);
  }
  for (auto& line : lines)
    std::sort(line.begin(), line.end(), [](const PrintedWord& a, const PrintedWord& b) { return a.box.left() < b.box.left(); });
  return lines;
}

// The text of a line, its words joined by single spaces.
inline QString line_text(const std::vector<PrintedWord>& line) {
  QStringList words;
  for (const PrintedWord& word : line) words.append(word.text);
  return words.join(QLatin1Char(' '));
}

// Checks that the page carries its number alone at its foot, to the right,
// beneath everything else printed on it.
inline void expect_page_number_at_foot(const PrintedPage& page, int number) {
  const auto lines = printed_lines(page);
  ASSERT_FALSE(lines.empty());
  const auto& foot = lines.back();
  ASSERT_EQ(foot.size(), 1u) << line_text(foot).toStdString();
  EXPECT_EQ(foot.front().text, QString::number(number));
  EXPECT_GT(foot.front().box.top(), page.size.height() * 0.85);
  EXPECT_GT(foot.front().box.right(), page.size.width() * 0.75);
}

}  // namespace soleprop::testing
