/*
 * Builds XLSX workbooks in memory, from the XML of their parts down to the ZIP records around
 * them. The XML functions return text, which is gathered as ZipMember entries and laid out by
 * make_zip; there a header field set by the caller replaces the computed one, so an archive can
 * contradict its own contents. Worksheets have to be rendered before the shared strings part,
 * because rendering a cell is what enters its text in the shared table. hostile_workbook uses the
 * same path for workbooks of one extreme shape, repeated or stretched to about a requested size.
 */
#include "import/xlsx_builder.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace soleprop::testing {
namespace {

// ZIP fields have their low byte first, whatever the machine's own order; bits above the sixteenth
// are dropped.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x04034B50 is written as the bytes 50 4B 03 04, the "PK" mark of a
// local header.
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Takes an optional minus, at least one digit and, after a point, at least one more: "-12.5"
// passes, while "", "-", "5.", ".5", "+1" and "1e3" do not. sheet_rows_xml decides by this whether
// a cell is a number or a text, so "007" becomes a number.
bool is_plain_number(std::string_view text) {
  std::size_t at = text.starts_with('-') ? 1 : 0;
  const std::size_t digits_start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits_start) return false;
  if (at < text.size() && text[at] == '.') {
    // Steps over the point first, so that a point with no digit after it leaves both positions
    // equal and is refused.
    const std::size_t fraction_start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == fraction_start) return false;
  }
  return at == text.size();
}

constexpr std::string_view xml_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view main_namespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: prefix and, with "/worksheet" added, as the type of a
// sheet's relationship.
constexpr std::string_view relationship_namespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

// Compresses in a single call: the output has room for the worst case, so anything but a finished
// stream is an error.
std::string raw_deflate(std::string_view bytes) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without the zlib header and checksum, which is
  // the form ZIP members hold.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The bound depends on the stream's settings, so it can be asked for after deflateInit2 and not
  // before.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  // zlib's input pointer is not const by default; deflate reads through it and does not write.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // The stream is released before the result is tested, so the throw below does not leak it.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// ZIP keeps this checksum of a member's plain bytes, not of the compressed ones; for an empty
// member it is 0.
std::uint32_t zip_crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Writes the members one after another while collecting their directory records in a second
// string, because the directory must follow the last member. The end record comes after it and
// tells where the directory starts. Overrides change what the headers claim, not the bytes that
// are written.
std::string make_zip(const std::vector<ZipMember>& members, const ZipOptions& options) {
  std::string out;
  std::string directory;
  for (const auto& member : members) {
    // Ready-made packed bytes win over the deflate flag. The checksum and the plain size below
    // still come from data, so the two may disagree on purpose.
    const std::string packed = member.packed ? *member.packed : member.deflate ? raw_deflate(member.data) : member.data;
    const std::uint16_t flags = member.flags.value_or(0);
    // 8 means deflated and 0 stored. An override changes the declared method alone; the bytes stay
    // packed as chosen above.
    const std::uint16_t method = member.method.value_or(member.deflate ? 8 : 0);
    const std::uint32_t crc = member.crc32.value_or(zip_crc32(member.data));
    const std::uint32_t compressed = member.compressed_size.value_or(static_cast<std::uint32_t>(packed.size()));
    const std::uint32_t size = member.size.value_or(static_cast<std::uint32_t>(member.data.size()));
    // Read before this member's header is added, so it is the position of the header. An override
    // goes into the directory record alone.
    const auto offset = member.header_offset.value_or(static_cast<std::uint32_t>(out.size()));
    // The fields from the needed version to the name's length stand in the same order in the local
    // header and in the directory record. Writing both from here makes an overridden value appear
    // in both places.
    auto common = [&](std::string& to) {
      put16(to, 20);  // version needed
      put16(to, flags);
      put16(to, method);
      put16(to, 0);     // time
      // The day takes the low five bits and the month the next four, with years counted from 1980:
      // 1 + (1 << 5) = 0x21.
      put16(to, 0x21);  // date: 1980-01-01
      put32(to, crc);
      put32(to, compressed);
      put32(to, size);
      put16(to, static_cast<std::uint32_t>(member.name.size()));
    };
    put32(out, 0x04034B50);
    common(out);
    // The extra field is written in the local header while the directory declares a length of 0
    // for it. A reader must therefore take this length from the local header to find where the
    // data starts.
    put16(out, static_cast<std::uint32_t>(member.local_extra.size()));
    out += member.name;
    out += member.local_extra;
    out += packed;

    // The mark of a directory record, "PK" followed by the bytes 1 and 2.
    put32(directory, 0x02014B50);
    put16(directory, 20);  // version made by
    common(directory);
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += member.name;
  }
  // Taken before the directory is added, when the end of the members is still the end of the
  // output.
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  const auto count = static_cast<std::uint16_t>(members.size());
  // The mark of the end record, "PK" followed by the bytes 5 and 6.
  put32(out, 0x06054B50);
  put16(out, options.disk);
  put16(out, options.directory_disk);
  // Both counts can be made to differ from the number of records actually written above.
  put16(out, options.entries_on_disk.value_or(count));
  put16(out, options.total_entries.value_or(count));
  put32(out, options.directory_size.value_or(static_cast<std::uint32_t>(directory.size())));
  put32(out, options.directory_offset.value_or(directory_offset));
  put16(out, static_cast<std::uint32_t>(options.comment.size()));
  out += options.comment;
  // Trailing bytes are not counted in the comment's length, so the archive then goes on past its
  // declared end.
  out += options.trailing;
  return out;
}

// Reads one string and writes another, so the "&" of an added entity is not escaped again. Quotes
// are replaced because results also go into attributes in double quotes; an apostrophe may stay as
// it is there.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string column_name(unsigned column) {
  std::string name;
  // Letters count from 1 with no zero digit, hence the n - 1 in both places. Column 25 is Z; 26
  // starts with n = 27 and gives A, then n = 1 gives another A: AA. Column 255 gives V, then I:
  // IV.
  for (unsigned n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// Both forms number the sheets from 1 and link sheet i through "rId" and i; make_xlsx gives its
// relationships the same ids, and the two must change together.
std::string workbook_xml(const std::vector<std::string>& sheet_names, bool date1904, bool as_excel_saves) {
  if (!as_excel_saves) {
    std::string out(xml_declaration);
    out += "<workbook xmlns=\"" + std::string(main_namespace) + "\" xmlns:r=\"" + std::string(relationship_namespace) +
           "\">";
    // Left out when false, since a workbook without the flag counts its dates from 1900.
    if (date1904) out += "<workbookPr date1904=\"1\"/>";
    out += "<sheets>";
    for (std::size_t i = 0; i < sheet_names.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      out += "<sheet name=\"" + xml_escape(sheet_names[i]) + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    }
    out += "</sheets></workbook>";
    return out;
  }
  // As Excel 2016 and later write it: the workbook's own properties, then
  // markup of later versions that older readers may ignore, and at the end an
  // extension list whose x15:workbookPr says nothing of dates.
  std::string out(xml_declaration);
  // The prefixes listed in mc:Ignorable are declared in this same element, as the list has no
  // meaning without those declarations.
  out += "<workbook xmlns=\"" + std::string(main_namespace) + "\" xmlns:r=\"" + std::string(relationship_namespace) +
         "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x15 xr xr6 xr10 "
         "xr2\" xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\" "
         "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
         "xmlns:xr6=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision6\" "
         "xmlns:xr10=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision10\" "
         "xmlns:xr2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2\">"
         "<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"27425\"/>";
  out += date1904 ? "<workbookPr date1904=\"1\" defaultThemeVersion=\"166925\"/>"
                  : "<workbookPr defaultThemeVersion=\"166925\"/>";
  out += "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<mc:Choice Requires=\"x15\"><x15ac:absPath url=\"C:\\Users\\buh\\Documents\\\" "
         "xmlns:x15ac=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac\"/></mc:Choice>"
         "</mc:AlternateContent>"
         "<xr:revisionPtr revIDLastSave=\"0\" documentId=\"8_{5C6E0F2A-31B4-4C1D-9E55-0A1B2C3D4E5F}\" "
         "xr6:coauthVersionLast=\"47\" xr6:coauthVersionMax=\"47\" "
         "xr10:uidLastSave=\"{00000000-0000-0000-0000-000000000000}\"/>"
         "<bookViews><workbookView xWindow=\"-120\" yWindow=\"-120\" windowWidth=\"29040\" windowHeight=\"15840\" "
         "xr2:uid=\"{D1E2F3A4-B5C6-47D8-9E0F-112233445566}\"/></bookViews>";
  out += "<sheets>";
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    out += "<sheet name=\"" + xml_escape(sheet_names[i]) + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
  }
  // A reader that matched elements by local name alone would meet a second workbookPr here,
  // without date1904, and could lose the flag set by the first.
  out += "</sheets><calcPr calcId=\"191029\"/><extLst>"
         "<ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" "
         "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
         "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext>"
         "<ext uri=\"{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}\" "
         "xmlns:xcalcf=\"http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures\">"
         "<xcalcf:calcFeatures><xcalcf:feature name=\"microsoft.com:RD\"/><xcalcf:feature name=\"microsoft.com:Single\"/>"
         "<xcalcf:feature name=\"microsoft.com:FV\"/><xcalcf:feature name=\"microsoft.com:CNMTM\"/>"
         "<xcalcf:feature name=\"microsoft.com:LET_WF\"/></xcalcf:calcFeatures></ext></extLst></workbook>";
  return out;
}

// Takes ids and targets as given, so several ids may lead to one part. A target without a leading
// slash is relative to the folder of the workbook part, xl.
std::string relationships_xml(const std::vector<std::pair<std::string, std::string>>& worksheets) {
  std::string out(xml_declaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, target] : worksheets) {
    out += "<Relationship Id=\"" + xml_escape(id) + "\" Type=\"" + std::string(relationship_namespace) +
           "/worksheet\" Target=\"" + xml_escape(target) + "\"/>";
  }
  out += "</Relationships>";
  return out;
}

std::string shared_strings_xml(const std::vector<std::string>& strings) {
  std::string out(xml_declaration);
  const std::string count = std::to_string(strings.size());
  out += "<sst xmlns=\"" + std::string(main_namespace) + "\" count=\"" + count + "\" uniqueCount=\"" + count + "\">";
  // A string's place in the list is the index by which cells name it, so the order must stay.
  // xml:space keeps blanks at the ends of a text.
  for (const auto& text : strings) out += "<si><t xml:space=\"preserve\">" + xml_escape(text) + "</t></si>";
  out += "</sst>";
  return out;
}

std::string worksheet_xml(std::string_view rows) {
  std::string out(xml_declaration);
  out += "<worksheet xmlns=\"" + std::string(main_namespace) + "\" xmlns:r=\"" + std::string(relationship_namespace) +
         "\"><sheetData>";
  // The rows go in unescaped: callers pass finished markup, or odd markup on purpose.
  out += rows;
  out += "</sheetData></worksheet>";
  return out;
}

unsigned SharedStrings::index_of(const std::string& text) {
  // Offers the next free index. For a text already known nothing is inserted and its old index
  // comes back, so "a", "b", "a" gives 0, 1, 0.
  const auto [place, inserted] = indexes_.emplace(text, static_cast<unsigned>(strings_.size()));
  // Added only together with a new map entry, which keeps each index equal to the text's place in
  // the list.
  if (inserted) strings_.push_back(text);
  return place->second;
}

// Turns texts into row markup and picks each cell's type from its text. With shared strings it
// also fills `shared`, which must be written out after this has run for the last sheet.
std::string sheet_rows_xml(const std::vector<std::vector<std::string>>& rows, CellStrings strings,
                           SharedStrings& shared) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string number = std::to_string(r + 1);
    out += "<row r=\"" + number + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& text = rows[r][c];
      // An empty text gets no cell, but the column still counts: "x", "", "5" gives A1 and C1.
      if (text.empty()) continue;
      out += "<c r=\"" + column_name(static_cast<unsigned>(c)) + number + "\"";
      if (is_plain_number(text)) {
        // Without a t attribute the cell is numeric, in either string mode.
        out += "><v>" + text + "</v></c>";
      } else if (strings == CellStrings::shared) {
        // The value of such a cell is the index of its text and not the text itself.
        out += " t=\"s\"><v>" + std::to_string(shared.index_of(text)) + "</v></c>";
      } else {
        out += " t=\"inlineStr\"><is><t>" + xml_escape(text) + "</t></is></c>";
      }
    }
    out += "</row>";
  }
  return out;
}

std::string make_xlsx(const std::vector<XlsxSheet>& sheets, CellStrings strings, bool date1904, bool deflate,
                      bool as_excel_saves) {
  // One table serves all the sheets, so a text that occurs on two of them is stored once and has
  // the same index in both.
  SharedStrings shared;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> relationships;
  std::vector<ZipMember> sheet_members;
  std::string content_types =
      std::string(xml_declaration) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    names.push_back(sheets[i].name);
    // The id has to match the r:id that workbook_xml writes for the same position, and the target
    // the member name below.
    relationships.emplace_back("rId" + number, "worksheets/sheet" + number + ".xml");
    // Rendering enters the sheet's texts in `shared`. The finished members wait in their own list,
    // because the strings part goes into the archive ahead of them.
    sheet_members.emplace_back("xl/worksheets/sheet" + number + ".xml",
                               worksheet_xml(sheet_rows_xml(sheets[i].rows, strings, shared)), deflate);
    content_types += "<Override PartName=\"/xl/worksheets/sheet" + number +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  content_types += "</Types>";
  const std::string package_relationships =
      std::string(xml_declaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  std::vector<ZipMember> members;
  members.emplace_back("[Content_Types].xml", content_types, deflate);
  members.emplace_back("_rels/.rels", package_relationships, deflate);
  members.emplace_back("xl/workbook.xml", workbook_xml(names, date1904, as_excel_saves), deflate);
  members.emplace_back("xl/_rels/workbook.xml.rels", relationships_xml(relationships), deflate);
  // By now the table is complete. With inline strings it is empty and the part is left out.
  if (strings == CellStrings::shared) {
    members.emplace_back("xl/sharedStrings.xml", shared_strings_xml(shared.strings()), deflate);
  }
  for (auto& member : sheet_members) members.push_back(std::move(member));
  return make_zip(members);
}

// Few bytes that stand for much text: a single shared string of `length` letters, named by
// `references` cells. Read out in full, they come to length times references letters.
std::vector<ZipMember> long_shared_string_parts(std::size_t length, std::size_t references, std::size_t per_row) {
  std::string rows;
  // With 5 references and 2 per row the rows get 2, 2 and 1 cells. per_row must be at least 1, as
  // with 0 the count would stay where it is and the loop would not end.
  for (std::size_t named = 0, row = 1; named < references; ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\">";
    for (std::size_t cell = 0; cell < per_row && named < references; ++cell, ++named) rows += "<c t=\"s\"><v>0</v></c>";
    rows += "</row>";
  }
  return {
      {"xl/workbook.xml", workbook_xml({"Лист1"})},
      {"xl/_rels/workbook.xml.rels", relationships_xml({{"rId1", "worksheets/sheet1.xml"}})},
      {"xl/sharedStrings.xml", shared_strings_xml({std::string(length, 'A')})},
      {"xl/worksheets/sheet1.xml", worksheet_xml(rows)},
  };
}

std::string long_shared_string_workbook(std::size_t length, std::size_t references, std::size_t per_row) {
  return make_zip(long_shared_string_parts(length, references, per_row));
}

// Takes a whole worksheet part rather than rows, so that it can be in another encoding. The
// workbook stays first and its relationships second, because hostile_workbook edits them by these
// positions.
std::vector<ZipMember> one_sheet_parts(std::string sheet, const std::vector<std::string>& shared) {
  std::vector<ZipMember> parts = {
      {"xl/workbook.xml", workbook_xml({"Лист1"})},
      {"xl/_rels/workbook.xml.rels", relationships_xml({{"rId1", "worksheets/sheet1.xml"}})},
  };
  // No strings, no part: a caller may then add a sharedStrings part of its own without naming it
  // twice.
  if (!shared.empty()) parts.emplace_back("xl/sharedStrings.xml", shared_strings_xml(shared));
  parts.emplace_back("xl/worksheets/sheet1.xml", std::move(sheet));
  return parts;
}

namespace {

// `unit` again and again, about `size` bytes of it, numbered: "#" in it becomes
// the count from 1 on.
std::string repeated(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + 64);
  // Just the first "#" is a mark; a later one would be copied as it is.
  const std::size_t mark = unit.find('#');
  // Adds whole units until the size is reached, so the result may run over by less than one unit:
  // "ab" to size 3 gives "abab". Size 0 gives nothing.
  for (std::size_t count = 1; out.size() < size; ++count) {
    if (mark == std::string_view::npos) {
      out += unit;
    } else {
      out.append(unit.substr(0, mark)).append(std::to_string(count)).append(unit.substr(mark + 1));
    }
  }
  return out;
}

// `unit` `count` times, "#" in it the count from 1 on.
std::string numbered(std::string_view unit, std::size_t count) {
  std::string out;
  // The unit must hold a "#". Without one, mark + 1 wraps round to 0 and the whole unit would
  // stand on both sides of the count.
  const std::size_t mark = unit.find('#');
  for (std::size_t i = 1; i <= count; ++i) {
    out.append(unit.substr(0, mark)).append(std::to_string(i)).append(unit.substr(mark + 1));
  }
  return out;
}

// The rows of a statement with a heading row, about `size` bytes.
std::string statement_rows(std::size_t size) {
  // `size` covers the rows below the heading, so 0 gives the heading alone. Those rows have no
  // references: their cells fall under the first two headings by order, and the third stays empty.
  return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Дата</t></is></c>"
         "<c r=\"B1\" t=\"inlineStr\"><is><t>Сумма</t></is></c>"
         "<c r=\"C1\" t=\"inlineStr\"><is><t>Описание</t></is></c></row>" +
         repeated("<row><c><v>45658</v></c><c><v>-100</v></c></row>", size);
}

// Every sheet entry of `entries` names the one sheet, through one relationship
// or each through its own.
std::string sheet_named_again(std::size_t entries, std::size_t size, bool own_paths) {
  std::string sheets;
  std::vector<std::pair<std::string, std::string>> relationships;
  for (std::size_t i = 1; i <= entries; ++i) {
    const std::string id = own_paths ? "rId" + std::to_string(i) : "rId1";
    sheets += "<sheet name=\"\" r:id=\"" + id + "\"/>";
    // With one common relationship the first pass adds it, and the later entries just name it
    // again.
    if (!own_paths && i > 1) continue;
    // worksheets/sheet1.xml, /xl/worksheets/sheet1.xml, ./worksheets/sheet1.xml,
    // worksheets//sheet1.xml, ../xl/worksheets/sheet1.xml ... and the same with more "./".
    static const char* const spellings[] = {"worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml",
                                            "worksheets//sheet1.xml", "../xl/worksheets/sheet1.xml",
                                            "worksheets/x/../sheet1.xml"};
    // Five spellings take turns, and each full round puts one more "./" in front, so the targets
    // differ as strings but lead to one part. Entry 6 is "./worksheets/sheet1.xml"; entry 12 takes
    // the second spelling with two, "/././xl/worksheets/sheet1.xml".
    std::string target = spellings[(i - 1) % std::size(spellings)];
    const std::string dots = repeated("./", 2 * ((i - 1) / std::size(spellings)));
    // Behind a leading slash, so that an absolute target stays absolute.
    target.insert(target.starts_with('/') ? 1 : 0, dots);
    relationships.emplace_back(id, target);
  }
  const std::string workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
      sheets + "</sheets></workbook>";
  // The sheet is stored once, so reading it anew for each entry would multiply the work without a
  // larger archive.
  return make_zip({
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", relationships_xml(relationships)},
      {"xl/worksheets/sheet1.xml", worksheet_xml(statement_rows(size))},
  });
}

std::string one_sheet_workbook(std::string rows, const std::vector<std::string>& shared = {}) {
  return make_zip(one_sheet_parts(worksheet_xml(rows), shared));
}

// A worksheet of a heading row and then a comment of `letter` (in the part's
// own encoding), about `size` bytes in all, that declares `encoding`.
std::string commented_sheet(std::string_view encoding, std::string_view heading, std::string_view letter,
                            std::size_t size) {
  // Declares the encoding but converts nothing: heading and letters must come in it already, or
  // the whole result be converted afterwards, as for UTF-16.
  std::string out = "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>";
  out += "<worksheet xmlns=\"" + std::string(main_namespace) + "\"><sheetData>";
  out += heading;
  out += "</sheetData><!-- ";
  // The 20 bytes held back leave room for the 16 of the closing markup. The comparison keeps the
  // unsigned subtraction from wrapping when the markup alone is already longer than `size`; the
  // comment is then empty.
  out += repeated(letter, size > out.size() + 20 ? size - out.size() - 20 : 0);
  return out + " --></worksheet>";
}

// The heading row of statement_rows in Windows-1251: "Дата", "Сумма".
constexpr std::string_view heading_1251 =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xC4\xE0\xF2\xE0</t></is></c>"
    "<c r=\"B1\" t=\"inlineStr\"><is><t>\xD1\xF3\xEC\xEC\xE0</t></is></c></row>";

// UTF-16 little-endian with its byte-order mark, of UTF-8 text.
std::string utf16_of(std::string_view utf8) {
  // The byte-order mark FF FE tells the reader that low bytes come first.
  std::string out = "\xFF\xFE";
  out.reserve(2 * utf8.size() + 2);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t c = byte;
    std::size_t length = 1;
    // The longer form is tested first, as its lead bytes would pass the second test too. Input
    // must be whole sequences of up to three bytes, since no surrogate pairs are written. "А" is
    // D0 90: 0x10 << 6 | 0x10 = 0x410, written as 10 04.
    if (byte >= 0xE0) {
      c = byte & 0x0F;
      length = 3;
    } else if (byte >= 0xC0) {
      c = byte & 0x1F;
      length = 2;
    }
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Eleven attributes of just under the XML reader's longest value (10,000,000
// bytes), shorter to make a smaller part of about `size` bytes.
std::string long_attributes(std::size_t size) {
  // Size 1100 gives eleven values of 100 bytes. From about 110 million on, the cap keeps each
  // value one byte short of the limit, so that the total is large while no single value is too
  // long.
  const std::size_t each = std::min<std::size_t>(9'999'999, size / 11);
  std::string out;
  out.reserve(11 * (each + 8));
  // The names differ because an element may not repeat an attribute, and each starts with a blank,
  // so the text can go directly behind an element's name.
  for (int i = 1; i <= 11; ++i) out.append(" a").append(std::to_string(i)).append("=\"").append(each, 'x').append("\"");
  return out;
}

// Cells that each name the one shared string of 60 letters, four a row, with a
// cell of as long an inline text before them when `inline_text`.
std::string shared_string_copies(std::size_t size, bool inline_text) {
  std::string row = "<row>";
  if (inline_text) row += "<c t=\"inlineStr\"><is><t>" + std::string(60, 'B') + "</t></is></c>";
  // A cell takes 21 bytes and stands for 60 letters, so a row of four, 95 bytes with its tags,
  // reads as 240 letters.
  for (int i = 0; i < 4; ++i) row += "<c t=\"s\"><v>0</v></c>";
  row += "</row>";
  return one_sheet_workbook(repeated(row, size), {std::string(60, 'A')});
}

// A register of long texts as public workbooks have them, and no statement:
// rows of a number, an inline text of some 1,000 letters and a shared one of
// some 500, of words, digits and signs without an underscore, under headings
// that name no field of a statement, until the sheet and the shared strings
// have about `size` bytes.
std::string long_texts(std::size_t size) {
  static const char* const words[] = {"Оплата",   "по",     "договору", "поставки", "№",       "17/2024",   "от",
                                      "12.03.2024", "за",   "товары",   "(работы,", "услуги)", "согласно", "счёту",
                                      "на",     "оплату", "ТОО",      "«Альфа-Трейд»", "БИН",  "123456789012",
                                      "в",      "том",    "числе",    "НДС",      "12%",     "—",         "Invoice",
                                      "payment", "for",   "goods",    "&",        "services", "delivered"};
  // A fixed seed makes the same workbook on each run, so that measurements on it can be compared.
  std::uint64_t seed = 11;
  const auto text = [&](std::size_t letters) {
    std::string out;
    // The length is counted in UTF-8 bytes, two for a Cyrillic letter. A text ends after a whole
    // word and its blank, so it may run somewhat over.
    while (out.size() < letters) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      // Uses the high bits, because the low bits of such a generator repeat after short cycles.
      out += words[(seed >> 33) % std::size(words)];
      out += ' ';
    }
    return out;
  };
  // The headings take the indexes 0 to 2, so the first text from below them gets 3.
  std::vector<std::string> shared = {"Номер", "Наименование", "Примечание"};
  std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>";
  rows.reserve(size + 4096);
  // Both parts grow together and count towards one total. The 40 added per shared string below
  // allows for its markup.
  for (std::size_t row = 2, shared_bytes = 0; rows.size() + shared_bytes < size; ++row) {
    const std::string number = std::to_string(row);
    // shared.size() is the index of the text pushed just after this, so the row must be written
    // before the push. The inline text is escaped here because one of the words is a bare "&";
    // shared texts are escaped when their part is written.
    rows += "<row r=\"" + number + "\"><c r=\"A" + number + "\"><v>" + number + "</v></c><c r=\"B" + number +
            "\" t=\"inlineStr\"><is><t>" + xml_escape(text(1000)) + "</t></is></c><c r=\"C" + number +
            "\" t=\"s\"><v>" + std::to_string(shared.size()) + "</v></c></row>";
    shared.push_back(text(500));
    shared_bytes += shared.back().size() + 40;
  }
  return make_zip(one_sheet_parts(worksheet_xml(rows), shared));
}

// Sheet entries, each with its own worksheet relationship to a part b0, b1...
// that the package does not hold, until the two parts have about `size` bytes.
std::string missing_sheets(std::size_t size) {
  std::string sheets;
  std::string relationships;
  sheets.reserve(size / 3);
  relationships.reserve(size);
  // The limit holds for the two texts together; the relationships take the larger share, which is
  // why more is reserved for them.
  for (std::size_t i = 0; sheets.size() + relationships.size() < size; ++i) {
    const std::string number = std::to_string(i);
    // The same number goes into the entry's r:id and the relationship's Id, so each entry finds
    // its relationship and fails only at the part itself.
    sheets.append("<sheet r:id=\"r").append(number).append("\"/>");
    relationships.append("<Relationship Id=\"r").append(number).append("\" Type=\"/worksheet\" Target=\"b")
        .append(number).append("\"/>");
  }
  return make_zip({
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
           sheets + "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationships +
           "</Relationships>"},
  });
}

}  // namespace

// Gives a kind its readable label. The switch has no default, so that compilers can warn of a kind
// without a case; a value outside the enumeration falls through to "unknown".
std::string hostile_name(Hostile kind) {
  switch (kind) {
    case Hostile::sheet_named_again: return "sheet-named-again";
    case Hostile::sheet_by_many_paths: return "sheet-by-many-paths";
    case Hostile::empty_far_cells: return "empty-far-cells";
    case Hostile::far_cells: return "far-cells";
    case Hostile::blanks: return "blanks";
    case Hostile::long_value: return "long-value";
    case Hostile::long_inline_text: return "long-inline-text";
    case Hostile::long_attribute: return "long-attribute";
    case Hostile::many_attributes: return "many-attributes";
    case Hostile::many_namespaces: return "many-namespaces";
    case Hostile::long_element_name: return "long-element-name";
    case Hostile::empty_rows: return "empty-rows";
    case Hostile::empty_shared_strings: return "empty-shared-strings";
    case Hostile::long_sheet_name: return "long-sheet-name";
    case Hostile::workbook_blanks: return "workbook-blanks";
    case Hostile::many_sheet_entries: return "many-sheet-entries";
    case Hostile::many_relationships: return "many-relationships";
    case Hostile::shared_string_cells: return "shared-string-cells";
    case Hostile::formulas_without_values: return "formulas-without-values";
    case Hostile::summary_rows: return "summary-rows";
    case Hostile::date_amount_rows: return "date-amount-rows";
    case Hostile::long_numbers: return "long-numbers";
    case Hostile::windows_1251_part: return "windows-1251-part";
    case Hostile::latin1_part: return "iso-8859-1-part";
    case Hostile::utf16_part: return "utf-16-part";
    case Hostile::long_attributes: return "long-attributes";
    case Hostile::workbook_long_attributes: return "workbook-long-attributes";
    case Hostile::shared_string_copies: return "shared-string-copies";
    case Hostile::shared_strings_beside_inline: return "shared-beside-inline";
    case Hostile::row_namespaces: return "row-namespaces";
    case Hostile::row_prefixed_attributes: return "row-prefixed-attributes";
    case Hostile::shared_descriptions: return "shared-descriptions";
    case Hostile::escaped_shared_strings: return "escaped-shared-strings";
    case Hostile::escaped_descriptions: return "escaped-descriptions";
    case Hostile::long_texts: return "long-texts";
    case Hostile::missing_sheets: return "missing-sheets";
  }
  return "unknown";
}

// `size` measures the repeated or stretched content before it is packed, not the finished archive.
// In most cases a heading row comes first, so that the sheet starts like a statement and the
// reader goes on to the costly part.
std::string hostile_workbook(Hostile kind, std::size_t size) {
  switch (kind) {
    case Hostile::sheet_named_again:
      return sheet_named_again(150, size, false);
    case Hostile::sheet_by_many_paths:
      return sheet_named_again(150, size, true);
    case Hostile::empty_far_cells:
      // "#" becomes the row number: IV1, IV2 and so on. IV is the 256th column, so a short row
      // claims great width and holds no value.
      return one_sheet_workbook(repeated("<row><c r=\"IV#\"/></row>", size));
    case Hostile::far_cells:
      // The same far column, now with a value, which leaves 255 empty columns in front of it.
      return one_sheet_workbook(statement_rows(0) + repeated("<row><c r=\"IV#\"><v>1</v></c></row>", size));
    case Hostile::blanks:
      // The blanks lie between the last row and the end of the sheet data, where they belong to no
      // cell.
      return one_sheet_workbook(statement_rows(0) + std::string(size, ' '));
    case Hostile::long_value:
      return one_sheet_workbook(statement_rows(0) + "<row><c><v>45658</v></c><c><v>-100</v></c><c t=\"str\"><v>" +
                                std::string(size, 'x') + "</v></c></row>");
    case Hostile::long_inline_text:
      return one_sheet_workbook(statement_rows(0) +
                                "<row><c><v>45658</v></c><c><v>-100</v></c><c t=\"inlineStr\"><is><t>" +
                                std::string(size, 'x') + "</t></is></c></row>");
    case Hostile::long_attribute:
      return one_sheet_workbook("<row><c t=\"" + std::string(size, 'x') + "\"><v>1</v></c></row>");
    case Hostile::many_attributes:
      // Numbered, since repeated names in one tag would not be well-formed XML and would be
      // refused for that instead.
      return one_sheet_workbook("<row" + repeated(" a#=\"\"", size) + "/>");
    case Hostile::many_namespaces:
      // All the prefixes stand for one namespace, but each is a declaration of its own in a single
      // tag.
      return one_sheet_workbook("<row" + repeated(" xmlns:p#=\"u\"", size) + "/>");
    case Hostile::long_element_name:
      return one_sheet_workbook("<" + std::string(size, 'x') + "/>");
    case Hostile::empty_rows:
      return one_sheet_workbook(repeated("<row/>", size));
    case Hostile::empty_shared_strings: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      // one_sheet_parts was given no strings and wrote no such part, so this is the only one of
      // that name.
      parts.emplace_back("xl/sharedStrings.xml", "<sst>" + repeated("<si/>", size) + "</sst>");
      return make_zip(parts);
    }
    case Hostile::long_sheet_name: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      // The first part is the workbook; it is replaced as a whole.
      parts[0].data = workbook_xml({std::string(size, 'x')});
      return make_zip(parts);
    }
    case Hostile::many_sheet_entries: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      // The blank in "<sheet " keeps the search from stopping at "<sheets>". The new entries come
      // before the real one and go through the same relationship.
      parts[0].data.insert(parts[0].data.find("<sheet "), repeated("<sheet r:id=\"rId1\"/>", size));
      return make_zip(parts);
    }
    case Hostile::many_relationships: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      // Here too the blank passes over "<Relationships". The added targets s1, s2 and so on are
      // not in the archive, and no sheet entry names them.
      parts[1].data.insert(parts[1].data.find("<Relationship "),
                           repeated("<Relationship Id=\"r#\" Type=\"/worksheet\" Target=\"s#\"/>", size));
      return make_zip(parts);
    }
    case Hostile::workbook_blanks: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      parts[0].data.insert(parts[0].data.find("<sheet "), std::string(size, ' '));
      return make_zip(parts);
    }
    case Hostile::shared_string_cells:
      return one_sheet_workbook(repeated("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>", size),
                                {std::string(63, 'A')});
    case Hostile::formulas_without_values:
      // "<c><f/></c>" is 11 bytes long, so 256 * 11 gives exactly 256 cells a row, each with a
      // formula and no value.
      return one_sheet_workbook(statement_rows(0) + repeated("<row>" + repeated("<c><f/></c>", 256 * 11) + "</row>", size));
    case Hostile::summary_rows:
      return one_sheet_workbook(statement_rows(0) +
                                repeated("<row><c t=\"inlineStr\"><is><t>Итого</t></is></c><c><v>1</v></c></row>", size));
    case Hostile::date_amount_rows:
      return one_sheet_workbook(statement_rows(size));
    case Hostile::long_numbers: {
      std::string row = "<row><c><v>45658.000000000007</v></c><c><v>-4618.5600000000004</v></c>";
      // Together with the two cells before the loop this makes 256 long numbers a row.
      for (int column = 2; column < 256; ++column) row += "<c><v>4618.5600000000004</v></c>";
      return one_sheet_workbook(statement_rows(0) + repeated(row + "</row>", size));
    }
    case Hostile::windows_1251_part:
      return make_zip(one_sheet_parts(commented_sheet("windows-1251", heading_1251, "\xC0\xE1\xE2", size)));
    case Hostile::latin1_part:
      // The heading is given in the same bytes as for Windows-1251. Read as ISO-8859-1 they are
      // accented Latin letters, so it names no field of a statement.
      return make_zip(one_sheet_parts(commented_sheet("iso-8859-1", heading_1251, "\xE9\xE8\xE0", size)));
    case Hostile::utf16_part:
      // A Cyrillic letter takes two bytes in UTF-8 and in UTF-16 alike, so the comment keeps its
      // size when converted and just the markup doubles.
      return make_zip(one_sheet_parts(utf16_of(commented_sheet("UTF-16", statement_rows(0), "Абв", size))));
    case Hostile::long_attributes:
      return one_sheet_workbook(statement_rows(0) + "<row" + long_attributes(size) + "/>");
    case Hostile::workbook_long_attributes: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      // Six characters on is right behind "<sheet", where the added attributes bring their own
      // leading blank and the entry's real ones follow.
      parts[0].data.insert(parts[0].data.find("<sheet ") + 6, long_attributes(size));
      return make_zip(parts);
    }
    case Hostile::shared_string_copies:
      return shared_string_copies(size, false);
    case Hostile::shared_strings_beside_inline:
      return shared_string_copies(size, true);
    case Hostile::row_namespaces:
      // A declaration ends with its element, so each row makes the reader take in and drop 1020
      // prefixes again.
      return one_sheet_workbook(statement_rows(0) + repeated("<row" + numbered(" xmlns:p#=\"u\"", 1020) + "/>", size));
    case Hostile::row_prefixed_attributes:
      // The prefix is declared in each row because it would not be known outside the row that
      // declares it.
      return one_sheet_workbook(statement_rows(0) +
                                repeated("<row xmlns:p=\"u\"" + numbered(" p:a#=\"\"", 1000) + "/>", size));
    case Hostile::shared_descriptions: {
      // As many rows as the cells may take of the shared strings at the
      // ceiling (112 MiB of UTF-16 units), fewer in proportion for a smaller size.
      const std::size_t rows = (std::size_t{0x7000000} / 32767 - 1) * std::min<std::size_t>(size, 110u << 20) / (110u << 20);
      // At 110 MiB and more there are 3583 rows, and 3583 * 32767 = 117,404,161 units stay just
      // under 0x7000000 = 117,440,512. 55 MiB gives 1791 rows. Multiplying before dividing
      // matters, as the quotient of the sizes alone would be 0 below the full size; under about 32
      // KB no row is left besides the heading.
      std::string text;
      // "ж" is two bytes in the part but one UTF-16 unit once read, and the ceiling is counted in
      // units.
      for (int i = 0; i < 32767; ++i) text += "ж";
      std::string sheet = statement_rows(0);
      for (std::size_t i = 0; i < rows; ++i) sheet += "<row><c><v>45658</v></c><c><v>-100</v></c><c t=\"s\"><v>0</v></c></row>";
      return one_sheet_workbook(sheet, {text});
    }
    case Hostile::escaped_shared_strings: {
      std::vector<ZipMember> parts = one_sheet_parts(worksheet_xml(statement_rows(0)));
      // _x000D_ is how workbooks write a carriage return inside a text. One in each string means
      // that none can be taken over unchanged.
      parts.emplace_back("xl/sharedStrings.xml",
                         "<sst>" + repeated("<si><t>_x000D_" + std::string(60, 'a') + "</t></si>", size) + "</sst>");
      return make_zip(parts);
    }
    case Hostile::escaped_descriptions:
      // The number makes each description a different text, and the escape before the line break
      // makes each need decoding.
      return one_sheet_workbook(
          statement_rows(0) +
          repeated("<row><c><v>45658</v></c><c><v>-100</v></c><c t=\"inlineStr\"><is><t>Оплата по счёту #_x000D_\n"
                   "от 15.01.2025</t></is></c></row>",
                   size));
    case Hostile::long_texts:
      return long_texts(size);
    case Hostile::missing_sheets:
      return missing_sheets(size);
  }
  return {};
}

}  // namespace soleprop::testing
