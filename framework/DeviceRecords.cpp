/*
 * Converts the device records between their C++ structs and big-endian byte images. DEVPARMS goes
 * both ways through one table of byte offsets, which the encoder and decoder share, so a field has
 * to be changed in the table and in both functions together. Pin and sector tables are only
 * encoded, as arrays of fixed-size entries. Callers supply the buffers, and no function here
 * checks their size.
 */
#include "DeviceRecords.h"

#include "ByteOrder.h"

namespace {

// Byte offsets of the DEVPARMS host image.
enum DevParmsOffset : std::size_t {
    // The offsets leave no gaps: each is the previous one plus that field's width, for example the
    // 2-byte MakerID at 10 puts DeviceID at 12. A field that changes width moves all that follow.
    kOffHeaderWord = 0,
    kOffAdapterNumber = 4,
    kOffAuxByte1 = 8,
    kOffAuxByte2 = 9,
    kOffMakerID = 10,
    kOffDeviceID = 12,
    kOffDataWidth = 14,
    kOffReserved15 = 15,
    kOffDeviceSize = 16,
    kOffNumSectors = 20,
    kOffNumPins = 24,
    kOffSupply1 = 26,
    kOffSupply2 = 28,
    kOffSupply3 = 30,
    kOffAuxWord1 = 32,
    kOffEraseBusyCount = 36,
    kOffProgBusyCount = 40,
    kOffAuxWord2 = 44,
    kOffBBMarkPos = 48,
    kOffBusFlags = 52,
    kOffResetFlags = 56,
    kOffOptionFlags = 60,
    kOffAuxWords = 64,
};
// 64 bytes of named fields and five 4-byte words make 84; the check stops the build if the table
// and the published size disagree.
static_assert(kOffAuxWords + 5 * 4 == kDevParmsImageBytes, "DEVPARMS image is 84 bytes");

}  // namespace

// Writes field by field, so neither the struct's padding nor the processor's byte order reaches
// the image. out must have room for kDevParmsImageBytes. A MakerID of 0x1234 becomes 0x12 at
// offset 10 and 0x34 at 11.
void EncodeDevParms(const DEVPARMS& d, u8* out) {
    bo::PutBE32(out + kOffHeaderWord, d.HeaderWord);
    bo::PutBE32(out + kOffAdapterNumber, d.AdapterNumber);
    out[kOffAuxByte1] = d.AuxByte1;
    out[kOffAuxByte2] = d.AuxByte2;
    bo::PutBE16(out + kOffMakerID, d.MakerID);
    bo::PutBE16(out + kOffDeviceID, d.DeviceID);
    out[kOffDataWidth] = d.DataWidth;
    out[kOffReserved15] = d.Reserved15;
    bo::PutBE32(out + kOffDeviceSize, d.DeviceSize);
    bo::PutBE32(out + kOffNumSectors, d.NumSectors);
    bo::PutBE16(out + kOffNumPins, d.NumPins);
    bo::PutBE16(out + kOffSupply1, d.Supply1Value);
    bo::PutBE16(out + kOffSupply2, d.Supply2Value);
    bo::PutBE16(out + kOffSupply3, d.Supply3Value);
    bo::PutBE32(out + kOffAuxWord1, d.AuxWord1);
    bo::PutBE32(out + kOffEraseBusyCount, d.EraseBusyCount);
    bo::PutBE32(out + kOffProgBusyCount, d.ProgBusyCount);
    bo::PutBE32(out + kOffAuxWord2, d.AuxWord2);
    bo::PutBE32(out + kOffBBMarkPos, d.BBMarkPos);
    bo::PutBE32(out + kOffBusFlags, d.BusFlags);
    bo::PutBE32(out + kOffResetFlags, d.ResetFlags);
    bo::PutBE32(out + kOffOptionFlags, d.OptionFlags);
    // The words land at offsets 64, 68, 72, 76 and 80, the last ending at byte 84.
    for (std::size_t i = 0; i < 5; ++i) bo::PutBE32(out + kOffAuxWords + 4 * i, d.AuxWords[i]);
}

// The inverse of EncodeDevParms. It reads all 84 bytes and takes the values as they are, without a
// range check.
DEVPARMS DecodeDevParms(const u8* in) {
    DEVPARMS d{};
    d.HeaderWord = bo::GetBE32(in + kOffHeaderWord);
    d.AdapterNumber = bo::GetBE32(in + kOffAdapterNumber);
    d.AuxByte1 = in[kOffAuxByte1];
    d.AuxByte2 = in[kOffAuxByte2];
    d.MakerID = bo::GetBE16(in + kOffMakerID);
    d.DeviceID = bo::GetBE16(in + kOffDeviceID);
    d.DataWidth = in[kOffDataWidth];
    d.Reserved15 = in[kOffReserved15];
    d.DeviceSize = bo::GetBE32(in + kOffDeviceSize);
    d.NumSectors = bo::GetBE32(in + kOffNumSectors);
    d.NumPins = bo::GetBE16(in + kOffNumPins);
    d.Supply1Value = bo::GetBE16(in + kOffSupply1);
    d.Supply2Value = bo::GetBE16(in + kOffSupply2);
    d.Supply3Value = bo::GetBE16(in + kOffSupply3);
    d.AuxWord1 = bo::GetBE32(in + kOffAuxWord1);
    d.EraseBusyCount = bo::GetBE32(in + kOffEraseBusyCount);
    d.ProgBusyCount = bo::GetBE32(in + kOffProgBusyCount);
    d.AuxWord2 = bo::GetBE32(in + kOffAuxWord2);
    d.BBMarkPos = bo::GetBE32(in + kOffBBMarkPos);
    d.BusFlags = bo::GetBE32(in + kOffBusFlags);
    d.ResetFlags = bo::GetBE32(in + kOffResetFlags);
    d.OptionFlags = bo::GetBE32(in + kOffOptionFlags);
    for (std::size_t i = 0; i < 5; ++i) d.AuxWords[i] = bo::GetBE32(in + kOffAuxWords + 4 * i);
    return d;
}

// Entry i starts at kDevPinsEntryBytes * i, with the function word first and the kind word 4 bytes
// later. out needs count times that size; a count of 0 writes nothing.
void EncodeDevPins(const DEVPINS* pins, std::size_t count, u8* out) {
    for (std::size_t i = 0; i < count; ++i) {
        bo::PutBE32(out + kDevPinsEntryBytes * i, pins[i].PinFunction);
        bo::PutBE32(out + kDevPinsEntryBytes * i + 4, pins[i].PinKind);
    }
}

// Same layout rule as the pins: start address, then end address 4 bytes on.
void EncodeDevSectors(const DEVSECTORS* sects, std::size_t count, u8* out) {
    for (std::size_t i = 0; i < count; ++i) {
        bo::PutBE32(out + kDevSectorsEntryBytes * i, sects[i].StartAddr);
        bo::PutBE32(out + kDevSectorsEntryBytes * i + 4, sects[i].EndAddr);
    }
}
