/*
 * Reads and writes typed values in the registry store by section. It converts DWORDs, doubles and
 * placement records to and from little-endian bytes, and gathers changes in thread-local TRegBatch
 * objects. Every write, clear and removal goes to the innermost open batch on its thread when
 * there is one, and only the outermost batch's Commit applies the gathered changes to the store in
 * one call. Readers always go straight to the store. The rest turns the store's read troubles and
 * save errors into text for the user, and restores or saves a window's bounds through its 16-byte
 * record.
 */
#include "engine/RegistryAccess.h"

#include "engine/ZYGlobals.h"

#include <algorithm>
#include <bit>
#include <limits>

using platform::RegistryStore;
using platform::TRegValue;
using platform::TSysError;

namespace {

// The innermost open batch of this thread; each TRegBatch keeps the one it replaced in FOuter, so
// batches on different threads never see each other.
thread_local TRegBatch* OpenBatch = nullptr;

// The store's ReadValue returns an error that tests false on success, so the negation gives true
// exactly when value was filled.
bool ReadStored(const std::string& section, const std::string& name, TRegValue& value)
{
    return !RegistryStore().ReadValue(RegistrySectionKey(section), name, value);
}

// Assembles four bytes starting at at, least significant first, whatever the host's byte order;
// e.g. bytes 01 02 00 00 give 513. The caller must ensure at + 4 <= bytes.size(); every caller
// checks the size first.
std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t number = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        number |= std::uint32_t(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    }
    return number;
}

// The inverse of LittleEndian32: appends the four bytes, least significant first, so 513 appends
// 01 02 00 00.
void PutLittleEndian32(std::string& bytes, std::uint32_t number)
{
    for (std::size_t k = 0; k < 4; ++k) {
        bytes.push_back(char((number >> (8 * k)) & 0xFF));
    }
}

// A DWORD of the right size, or nothing.
std::optional<std::uint32_t> StoredDword(const std::string& section, const std::string& name)
{
    TRegValue value;
    // A value of another type, or a DWORD whose data is not exactly 4 bytes, counts as absent, so
    // the reader's default applies.
    if (!ReadStored(section, name, value) || value.Type != platform::rtDword ||
        value.Data.size() != 4) {
        return std::nullopt;
    }
    return LittleEndian32(value.Data, 0);
}

std::optional<double> StoredDouble(const std::string& section, const std::string& name)
{
    TRegValue value;
    if (!ReadStored(section, name, value) || value.Type != platform::rtBinary ||
        value.Data.size() != 8) {
        return std::nullopt;
    }
    // Rebuilds the 64-bit pattern lowest byte first, as DoubleValue wrote it, and reinterprets it
    // unchanged; a stored NaN or infinity comes back as such, so a caller with a range checks it
    // itself.
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        bits |= std::uint64_t(static_cast<unsigned char>(value.Data[k])) << (8 * k);
    }
    return std::bit_cast<double>(bits);
}

TRegValue DoubleValue(double number)
{
    // Copies the double's bit pattern without conversion and writes it lowest byte first; e.g. 1.0
    // (bits 0x3FF0000000000000) gives 00 00 00 00 00 00 F0 3F.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(number);
    std::string bytes;
    for (std::size_t k = 0; k < 8; ++k) {
        bytes.push_back(char((bits >> (8 * k)) & 0xFF));
    }
    return TRegValue::Binary(std::move(bytes));
}

// Writes through the open batch when there is one, else straight to the store.
bool Store(const std::string& key, const std::string& name, TRegValue value)
{
    // While a batch is open the change is only queued and true is returned; a failure then shows
    // only in that batch's Commit result.
    if (TRegBatch* batch = TRegBatch::Current()) {
        batch->Changes().WriteValue(key, name, std::move(value));
        return true;
    }
    return !RegistryStore().WriteValue(key, name, value);
}

} // namespace

std::string RegistrySectionKey(const std::string& section)
{
    // Plain concatenation: no separator is added here, so any separator between key levels must
    // already end RegistryRoot.
    return RegistryRoot + section;
}

bool RegReadBool(const std::string& section, const std::string& name, bool defaultValue)
{
    std::optional<std::uint32_t> number = StoredDword(section, name);
    // Any nonzero DWORD reads as true, not only 1.
    return number ? *number != 0 : defaultValue;
}

std::int32_t RegReadInteger(
    const std::string& section, const std::string& name, std::int32_t defaultValue)
{
    std::optional<std::uint32_t> number = StoredDword(section, name);
    // The cast gives the two's-complement reading of the stored pattern: 0xFFFFFFFF reads as -1,
    // the inverse of RegWriteInteger's cast.
    return number ? static_cast<std::int32_t>(*number) : defaultValue;
}

double RegReadFloat(const std::string& section, const std::string& name, double defaultValue)
{
    return StoredDouble(section, name).value_or(defaultValue);
}

double RegReadTime(const std::string& section, const std::string& name, double defaultValue)
{
    // Same storage and same checks as RegReadFloat.
    return StoredDouble(section, name).value_or(defaultValue);
}

std::string RegReadString(
    const std::string& section, const std::string& name, const std::string& defaultValue)
{
    TRegValue value;
    if (!ReadStored(section, name, value) ||
        (value.Type != platform::rtString && value.Type != platform::rtExpandString)) {
        return defaultValue;
    }
    // Everything from the first zero character on is dropped; e.g. data "abc\0" or "abc\0def"
    // gives "abc".
    std::size_t zero = value.Data.find('\0');
    return zero == std::string::npos ? value.Data : value.Data.substr(0, zero);
}

bool RegWriteBool(const std::string& section, const std::string& name, bool value)
{
    // Stored as DWORD 1 or 0, which RegReadBool reads back through its nonzero test.
    return Store(RegistrySectionKey(section), name, TRegValue::Dword(value ? 1 : 0));
}

bool RegWriteInteger(const std::string& section, const std::string& name, std::int32_t value)
{
    return Store(
        RegistrySectionKey(section), name, TRegValue::Dword(static_cast<std::uint32_t>(value)));
}

bool RegWriteFloat(const std::string& section, const std::string& name, double value)
{
    return Store(RegistrySectionKey(section), name, DoubleValue(value));
}

bool RegWriteTime(const std::string& section, const std::string& name, double value)
{
    return Store(RegistrySectionKey(section), name, DoubleValue(value));
}

bool RegWriteString(const std::string& section, const std::string& name, const std::string& value)
{
    return Store(RegistrySectionKey(section), name, TRegValue::String(value));
}

bool RegClearKey(const std::string& section)
{
    // As in Store: queued in the batch with an unconditional true, or applied at once with the
    // store's result.
    if (TRegBatch* batch = TRegBatch::Current()) {
        batch->Changes().ClearKey(RegistrySectionKey(section));
        return true;
    }
    return !RegistryStore().ClearKey(RegistrySectionKey(section));
}

bool RegRemoveValue(const std::string& section, const std::string& name)
{
    if (TRegBatch* batch = TRegBatch::Current()) {
        batch->Changes().DeleteValue(RegistrySectionKey(section), name);
        return true;
    }
    return !RegistryStore().DeleteValue(RegistrySectionKey(section), name);
}

// ---- batches -------------------------------------------------------------------------------

TRegBatch::TRegBatch()
    : FOuter(OpenBatch)
{
    // The new batch becomes this thread's current one, and the destructor restores FOuter; batches
    // must therefore end in reverse order of creation, as scoped locals do.
    OpenBatch = this;
}

TRegBatch::~TRegBatch()
{
    // A batch never committed explicitly commits here, so leaving a scope early still stores or
    // hands on its changes; the result is then kept only in FError.
    if (!FCommitted) {
        Commit();
    }
    OpenBatch = FOuter;
}

TRegBatch* TRegBatch::Current()
{
    return OpenBatch;
}

bool TRegBatch::Commit()
{
    // Set first so the destructor does not commit a second time.
    FCommitted = true;
    // A nested batch only moves its changes to the outer one and reports success; the store is
    // touched once, when the outermost batch commits.
    if (FOuter) {
        FOuter->FChanges.Append(FChanges);
        FChanges.Clear();
        return true;
    }
    // FError keeps the store's error for Error(); the changes are dropped whether or not Apply
    // succeeded.
    FError = RegistryStore().Apply(FChanges);
    FChanges.Clear();
    return !FError;
}

// ---- telling the user about the store ------------------------------------------------------

namespace {

std::string StoreFileText(const std::string& path)
{
    // An empty path is shown as a note about the missing home folder, any other path in double
    // quotes.
    return path.empty() ? std::string("(none: no home folder is known)") : "\"" + path + "\"";
}

} // namespace

std::string StoreReadTroubleText()
{
    platform::TRegistryStore& store = RegistryStore();
    const platform::TRegistryStore::TReadTrouble trouble = store.ReadTrouble();
    std::string text;
    // Both troubles may be set; their paragraphs are then joined by a blank line, and the text
    // stays empty when neither is.
    if (trouble.Unreadable) {
        text = "The options file " + StoreFileText(store.Path()) +
            " could not be read: " + trouble.Unreadable.Text() +
            ".\r\nThe program starts with the default options. The file is left as it is and "
            "is not written over.";
    }
    if (trouble.Damaged) {
        if (!text.empty()) {
            text += "\r\n\r\n";
        }
        text += "The options file " + StoreFileText(store.Path()) +
            " is damaged.\r\nThe values that could be read were kept; the others are back to "
            "their defaults.\r\nThe damaged file is kept as " +
            StoreFileText(store.DamagedCopyPath()) + " when the options are next saved.";
    }
    return text;
}

std::string StoreSaveFailureText(const std::vector<TSysError>& reasons)
{
    std::string text = "File: " + StoreFileText(RegistryStore().Path());
    std::vector<std::string> said;
    // Reasons that test false are skipped and equal texts are listed once, in first-seen order;
    // e.g. reasons a, none, a, b give "Reason: a; b".
    for (const TSysError& reason : reasons) {
        if (reason && std::find(said.begin(), said.end(), reason.Text()) == said.end()) {
            said.push_back(reason.Text());
        }
    }
    for (std::size_t i = 0; i < said.size(); ++i) {
        text += (i == 0 ? "\r\nReason: " : "; ") + said[i];
    }
    return text;
}

// ---- window placement ----------------------------------------------------------------------

TRegValue EncodePlacementRecord(const TPlacementRecord& record)
{
    std::string bytes;
    // Left, Top, Right, Bottom go out four bytes each, giving the 16 bytes DecodePlacementRecord
    // demands; negative numbers keep their bit pattern through the cast.
    for (std::int32_t field : {record.Left, record.Top, record.Right, record.Bottom}) {
        PutLittleEndian32(bytes, static_cast<std::uint32_t>(field));
    }
    return TRegValue::Binary(std::move(bytes));
}

std::optional<TPlacementRecord> DecodePlacementRecord(const TRegValue& value)
{
    // Anything but exactly 16 bytes of binary data is rejected rather than partly read.
    if (value.Type != platform::rtBinary || value.Data.size() != 16) {
        return std::nullopt;
    }
    TPlacementRecord record;
    record.Left = static_cast<std::int32_t>(LittleEndian32(value.Data, 0));
    record.Top = static_cast<std::int32_t>(LittleEndian32(value.Data, 4));
    record.Right = static_cast<std::int32_t>(LittleEndian32(value.Data, 8));
    record.Bottom = static_cast<std::int32_t>(LittleEndian32(value.Data, 12));
    return record;
}

TPlacementRecord MakePlacementRecord(const TFormPlacement& form)
{
    TPlacementRecord record;
    record.Left = form.Bounds.left();
    // For a maximized window Top holds the marker; Left, Right and Bottom are still written from
    // the current bounds but are ignored on load.
    record.Top = form.Maximized ? MaximizedMarker : form.Bounds.top();
    // QRect's right() and bottom() are inclusive; the record's edges are not.
    record.Right = form.Bounds.left() + form.Bounds.width();
    // E.g. bounds at (100, 50) of size 800 x 600 give Right 900 and Bottom 650, where QRect's
    // right() would give 899.
    record.Bottom = form.Bounds.top() + form.Bounds.height();
    return record;
}

void ApplyPlacementRecord(const std::optional<TPlacementRecord>& record,
    const std::string& formName, const QRect& virtualScreen, TFormPlacement& form)
{
    // With no usable record only MainForm changes, to maximized; any other window keeps its
    // current bounds.
    if (!record) {
        if (formName == "MainForm") {
            form.Maximized = true;
        }
        return;
    }
    // The marker wins whatever the other fields hold; Bounds stay untouched, so the window keeps
    // its current normal size.
    if (record->Top == MaximizedMarker) {
        form.Maximized = true;
        return;
    }
    // Sums and differences in 64 bits: the numbers come from a file and may be anything.
    const std::int64_t left = record->Left;
    const std::int64_t top = record->Top;
    const std::int64_t right = record->Right;
    const std::int64_t bottom = record->Bottom;
    std::int64_t newLeft = form.Bounds.left();
    std::int64_t newTop = form.Bounds.top();
    std::int64_t newWidth = form.Bounds.width();
    std::int64_t newHeight = form.Bounds.height();
    // Compared with the virtual screen's width, not its right edge; e.g. with width 1920, Left
    // 1905 is applied (1915 < 1920) but Left 1915 is not, and the current left stays.
    if (left + 10 < virtualScreen.width()) {
        newLeft = left;
    }
    if (top + 10 < virtualScreen.height()) {
        newTop = top;
    }
    const std::int64_t largest = std::numeric_limits<int>::max();
    // E.g. Left 100 and Right 900 give width 800; Right equal to Left gives a zero difference and
    // the current width stays.
    if (right > virtualScreen.left() && right - left > 0 && right - left <= largest) {
        newWidth = right - left;
    }
    if (bottom > virtualScreen.top() && bottom - top > 0 && bottom - top <= largest) {
        newHeight = bottom - top;
    }
    // A window whose far edge is no screen coordinate comes only from a corrupt value: that
    // direction stays as it was.
    if (newLeft + newWidth - 1 > largest) {
        newLeft = form.Bounds.left();
        newWidth = form.Bounds.width();
    }
    if (newTop + newHeight - 1 > largest) {
        newTop = form.Bounds.top();
        newHeight = form.Bounds.height();
    }
    // Every value now lies within int range, so the narrowing casts are exact.
    form.Bounds = QRect(int(newLeft), int(newTop), int(newWidth), int(newHeight));
}

void LoadFormPlacement(const std::string& formName, const std::string& key,
    const QRect& virtualScreen, TFormPlacement& form)
{
    std::optional<TPlacementRecord> record;
    TRegValue value;
    // Reads straight from the store, so a placement queued in an open batch is not seen; a failed
    // read leaves record empty.
    if (!RegistryStore().ReadValue(key, formName, value)) {
        record = DecodePlacementRecord(value);
    }
    ApplyPlacementRecord(record, formName, virtualScreen, form);
}

bool SaveFormPlacement(
    const std::string& formName, const std::string& key, const TFormPlacement& form)
{
    // Goes through Store, so with an open batch the record is only queued and the call returns
    // true.
    return Store(key, formName, EncodePlacementRecord(MakePlacementRecord(form)));
}

bool LiesOnAnyMonitor(const QRect& bounds, const std::vector<QRect>& monitors)
{
    // An empty monitor list gives false.
    for (const QRect& monitor : monitors) {
        if (bounds.intersects(monitor)) {
            return true;
        }
    }
    return false;
}

QRect FitFrameOnWorkArea(const QRect& workArea, const QSize& minimumFrame)
{
    // expandedTo takes the larger of each dimension; e.g. a 1280 x 720 work area with a 1400 x 600
    // minimum frame gives 1400 x 720 at the work area's top-left corner.
    return QRect(workArea.topLeft(), workArea.size().expandedTo(minimumFrame));
}
