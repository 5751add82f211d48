/*
 * Picks one of two readers for a recording and hands the later calls to it. Open sets the active_
 * pointer and the other operations test it first, so an open must succeed before frames can be
 * read. Both readers are members built on the same file system; active_ only points at one of them
 * and owns nothing.
 */
#include "player/record/RecordSource.h"

namespace vidplay::record {

RecordSource::RecordSource(RecordFileSystem& files, Clock* clock) : indexed_(files), stream_(files, clock) {}

int RecordSource::Open(const std::string* paths, int count, int* lengthSeconds)
{
    // Cleared first, so a failed open leaves no reader active, even when an earlier recording was.
    active_ = nullptr;
    if (indexed_.OpenList(paths, count, lengthSeconds) == kRecordOk) {
        active_ = &indexed_;
        return kRecordOk;
    }
    if (stream_.OpenList(paths, count, lengthSeconds) == kRecordOk) {
        active_ = &stream_;
        return kRecordOk;
    }
    return kRecordBadFile;
}

int RecordSource::GetAudioFrameFlag()
{
    // This is a flag and not a result code, so the answer without a reader is 0 rather than
    // kRecordBadFile.
    return active_ != nullptr ? active_->GetAudioFrameFlag() : 0;
}

#define FORWARD_TO_ACTIVE(call) return active_ != nullptr ? active_->call : kRecordBadFile

int RecordSource::ReadFrame(FrameRecord* frame)
{
    FORWARD_TO_ACTIVE(ReadFrame(frame));
}
int RecordSource::GetFileInfo(int* lengthMs, uint32_t* sizeBytes)
{
    FORWARD_TO_ACTIVE(GetFileInfo(lengthMs, sizeBytes));
}
int RecordSource::GetStandard(int* standard)
{
    FORWARD_TO_ACTIVE(GetStandard(standard));
}
int RecordSource::GetPosition(int* timeMs)
{
    FORWARD_TO_ACTIVE(GetPosition(timeMs));
}
int RecordSource::SeekToOffset(int64_t offset)
{
    FORWARD_TO_ACTIVE(SeekToOffset(offset));
}
int RecordSource::SeekToFraction(float position)
{
    FORWARD_TO_ACTIVE(SeekToFraction(position));
}
int RecordSource::SeekToPlayPosition(float fraction)
{
    if (active_ == nullptr)
        return kRecordBadFile;
    // SeekToFraction of the indexed reader takes a percentage, where 0.5 would mean half a
    // percent; that of the stream reader already takes 0 to 1.
    if (active_ == &indexed_)
        return indexed_.SeekToShare(fraction);
    return active_->SeekToFraction(fraction);
}
int RecordSource::SeekToSecond(int second)
{
    FORWARD_TO_ACTIVE(SeekToSecond(second));
}
int RecordSource::SetLoop(bool on)
{
    FORWARD_TO_ACTIVE(SetLoop(on));
}
int RecordSource::SetForward(bool on)
{
    FORWARD_TO_ACTIVE(SetForward(on));
}
int RecordSource::SetKeyFramesOnly(bool on)
{
    FORWARD_TO_ACTIVE(SetKeyFramesOnly(on));
}
int RecordSource::Close()
{
    FORWARD_TO_ACTIVE(Close());
}

#undef FORWARD_TO_ACTIVE

}  // namespace vidplay::record
