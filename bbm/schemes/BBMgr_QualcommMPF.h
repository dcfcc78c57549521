// "Qualcomm Multiple Partition style": up to 16 partitions set by the options
// "QMP Partition %d Start", "QMP Partition %d End" and "QMP Partition %d Length"
// (%d = 1 to 16); bad blocks are skipped inside each partition on each socket; the
// blocks that hold no image data are deselected; the scheme hands out its own
// bad-block mark record. The reference member of the QMP family (QmpPartitions.h).
#pragma once

#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm {
  public:
    static constexpr u32 kPartitions = 16;

    BBMgr_QualcommMPF(const ConstructionRecord& record);
    ~BBMgr_QualcommMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Base set-up, the partition options (checked), the deselection of the blocks
    // without data, the maps and, at the first call, the mark record.
    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF outside every partition.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The base check; when it accepts, the maps are rebuilt. The base result.
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Rebuilds the four maps from the bad-block lists.
    void MapBlocks();

    QmpPartitionTable m_Parts;
    u16* m_pSpecialBBMark;
    u32 m_SpecialBBMarkEntries;

    // The partition style of this scheme with another shortage text and file.
    static constexpr QmpPartitionStyle PartitionStyle(const char* shortageText, const char* file) {
        return QmpPartitionStyle{
            qmp::kPartitionStartOption,
            qmp::kPartitionEndOption,
            qmp::kPartitionLengthOption,
            1,
            kPartitions,
            QmpPartitionStyle::DESELECT_GAPS,
            QmpPartitionStyle::MAP_NO_BLOCK,
            shortageText,
            file,
        };
    }
    // Its mark record style with another length rule and file.
    static constexpr QmpMarkRecordStyle MarkStyle(QmpMarkRecordStyle::Size_E size,
                                                  const char* file) {
        return QmpMarkRecordStyle{
            size,
            QmpMarkRecordStyle::FIRST_0_AND_SMALL_5,
            "device data width specified niether 16 nor 8!?",
            file,
        };
    }

    // What a member of the family that is this scheme with other constants varies:
    // its partition style, its mark record and the destructor's trace line, which
    // stands in for this class's own so that the trace names the scheme once.
    struct Variant {
        const QmpPartitionStyle* partitions;
        const QmpMarkRecordStyle* marks;
        const char* dtorTrace;
    };

  protected:
    // Options a member reads after the partition options and before the block
    // selection; nothing here.
    virtual void ReadMemberOptions() {}

    BBMgr_QualcommMPF(const Variant& variant, const ConstructionRecord& record);

  private:
    const Variant m_Variant;
};
