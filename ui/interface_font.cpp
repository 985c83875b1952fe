/*
 * Chooses the application font by testing a family's own glyphs against a fixed list of
 * characters. The current family is tried first, then a few common ones, then the installed
 * Cyrillic families, and the first that covers the whole list wins.
 */
#include "ui/interface_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QStringList>

namespace soleprop::qtui {

const std::vector<char32_t>& interface_characters() {
  // Built once, on the first call; the returned reference stays valid afterwards.
  static const std::vector<char32_t> characters = [] {
    std::vector<char32_t> list;
    for (char32_t c = 0x0410; c <= 0x044F; ++c) list.push_back(c);  // А..я
    for (const char32_t c : {0x0401, 0x0451,                          // Ё ё
                             0x04D8, 0x04D9, 0x0492, 0x0493, 0x049A, 0x049B, 0x04A2, 0x04A3, 0x04E8, 0x04E9,
                             0x04B0, 0x04B1, 0x04AE, 0x04AF, 0x04BA, 0x04BB, 0x0406, 0x0456,  // Ә Ғ Қ Ң Ө Ұ Ү Һ І
                             0x02BB, 0x02BC,                                                  // ʻ ʼ
                             0x20B8, 0x202F, 0x00A0,                                          // ₸, narrow and no-break space
                             0x00AB, 0x00BB, 0x201C, 0x201D, 0x2014, 0x2013, 0x2026, 0x2192}) {  // « » “ ” — – … →
      list.push_back(c);
    }
    return list;
  }();
  return characters;
}

bool covers_interface_characters(const QString& family) {
  const QFont font(family);
  // A family that is not installed resolves to another one: that one is not asked for.
  if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0) return false;
  // A QRawFont answers for this one font, while text drawn with a QFont may borrow missing glyphs
  // from other families.
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return false;
  for (const char32_t c : interface_characters()) {
    if (!raw.supportsCharacter(static_cast<quint32>(c))) return false;
  }
  return true;
}

QString choose_interface_font() {
  QFont font = QApplication::font();
  // QFontInfo names the family really in use, which can differ from the one requested.
  const QString current = QFontInfo(font).family();
  if (covers_interface_characters(current)) return current;

  QStringList candidates = {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("FreeSans")};
  for (const QString& family : QFontDatabase::families(QFontDatabase::Cyrillic)) {
    if (!candidates.contains(family) && !QFontDatabase::isPrivateFamily(family)) candidates << family;
  }
  for (const QString& family : candidates) {
    if (!covers_interface_characters(family)) continue;
    // `font` is a copy of the application font, so replacing its family keeps the size and the
    // other attributes.
    font.setFamilies({family});
    QApplication::setFont(font);
    return family;
  }
  return QString();
}

}  // namespace soleprop::qtui
