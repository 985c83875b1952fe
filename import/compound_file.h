#pragma once
// The directory of an OLE compound file, the container of old Excel workbooks
// (XLS) and of Excel workbooks saved with an open password, read only as far
// as telling the two apart: the header, the sector allocation table and the
// directory's entries, each sector chain followed no further than the file has
// sectors and each entry visited once, so that a crafted file costs no more
// than its bytes.
#include <string_view>

namespace soleprop {

// Whether the bytes are a compound file whose root storage holds the streams
// "EncryptionInfo" and "EncryptedPackage": an Office Open XML workbook
// encrypted with its password. A compound file whose directory cannot be read
// is not one.
bool is_encrypted_workbook(std::string_view bytes);

}  // namespace soleprop
