// Page stream and single pages of the simulated recorder, with faults.
#include "abpsim/PageServer.h"

#include <algorithm>

#include "abpsim/SampleData.h"

namespace abpsim {

namespace {

// Answers page requests from the recorder's stored records and spoils chosen replies. The
// constructor registers two handlers: Stream sends all pages of a record as one numbered round,
// SinglePage sends one page by index. Both find the record with Find and build replies with
// PageFrame. Faults are set up beforehand and looked up by round and page number in a stream, or
// by page index with a countdown for single requests.
const uint8_t kCmdPage = drav::CmdGetPageData;
const uint8_t kCmdStream = drav::CmdGetRecordData;

ReplyFrame PageFrame(uint8_t command, uint8_t param1, uint16_t param2, const Page& page) {
    ReplyFrame frame;
    frame.command = command;
    frame.param1 = param1;
    frame.param2 = param2;
    frame.status = drav::StatusOk;
    frame.payload.assign(page.begin(), page.end());
    return frame;
}

// Changes the first sample's pressure (its low byte, in both formats); when
// the check word still matched, the check word too, so that the page always
// fails its check.
void Corrupt(Bytes& payload) {
    payload[0] ^= 0x40;
    Page page;
    std::copy(payload.begin(), payload.begin() + page.size(), page.begin());
    // The stored check word is low byte first and is compared with the word of the altered page. A
    // second Corrupt on the same frame flips the pressure byte back; if the word then matches
    // again, it is changed instead.
    if (PageCheckWord(page) == (page[254] | (page[255] << 8))) payload[254] ^= 0x01;
}

}  // namespace

PageServer::PageServer(Recorder& recorder) {
    // The handlers keep this object's address, so a copy of the server would receive no requests.
    recorder.SetHandler(kCmdStream, [this](Recorder& r, const Request& q) { return Stream(r, q); });
    recorder.SetHandler(kCmdPage, [this](Recorder& r, const Request& q) { return SinglePage(r, q); });
}

void PageServer::AddStreamFault(int round, int page, StreamFault fault) {
    // Faults add up: several may hit the same frame and are applied in the order added.
    m_roundFaults.push_back({round, page, fault});
}

void PageServer::AddStrayFrame(int round, int pageNumber) { m_strays.push_back({round, pageNumber}); }

// A new call replaces the page's earlier failure and its remaining count.
void PageServer::FailPage(int index, int times, PageFault fault) { m_failures[index] = {times, fault}; }

void PageServer::Clear() {
    m_roundFaults.clear();
    m_strays.clear();
    m_failures.clear();
    m_pageRequests.clear();
    // Round numbering restarts, so the next stream is round 1 again. The handlers stay installed.
    m_rounds = 0;
}

int PageServer::PageRequests(int index) const {
    auto it = m_pageRequests.find(index);
    return it == m_pageRequests.end() ? 0 : it->second;
}

const StoredRecord* PageServer::Find(Recorder& recorder, int record) const {
    // Records are numbered from 1, so record 1 is records[0]. The returned pointer is valid only
    // while that vector is unchanged.
    if (record < 1 || record > static_cast<int>(recorder.records.size())) return nullptr;
    return &recorder.records[record - 1];
}

// One frame per page, page numbers from 1, then the stray frames.
std::vector<ReplyFrame> PageServer::Stream(Recorder& recorder, const Request& request) {
    const StoredRecord* stored = Find(recorder, request.header.param2);
    if (!stored) return {StatusReply(request, drav::StatusNoData)};
    // Counted only for a record that exists; a request for an unknown one does not use up a round.
    const int round = ++m_rounds;
    std::vector<ReplyFrame> frames;
    for (size_t i = 0; i < stored->pages.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        ReplyFrame frame = PageFrame(kCmdStream, static_cast<uint8_t>(number), 256, stored->pages[i]);
        bool drop = false;
        for (const RoundFault& f : m_roundFaults) {
            // Round 0 matches every round. A fault with round 2 and page 3 touches only the third
            // page of the second stream.
            if ((f.round != 0 && f.round != round) || f.page != number) continue;
            switch (f.fault) {
            case StreamFault::Drop: drop = true; break;
            case StreamFault::Corrupt: Corrupt(frame.payload); break;
            case StreamFault::BadStatus: frame.status = drav::StatusNoData; break;
            case StreamFault::WrongCommand: frame.command = kCmdPage; break;
            }
        }
        if (!drop) frames.push_back(frame);
    }
    for (const Stray& s : m_strays) {
        // Strays reuse the first page's bytes, so a record without pages has none to send. They
        // are added after the fault loop and are not altered by it.
        if ((s.round != 0 && s.round != round) || stored->pages.empty()) continue;
        frames.push_back(PageFrame(kCmdStream, static_cast<uint8_t>(s.pageNumber), 256, stored->pages[0]));
    }
    return frames;
}

// The page of index parameter 1 of record parameter 2.
std::vector<ReplyFrame> PageServer::SinglePage(Recorder& recorder, const Request& request) {
    const int index = request.header.param1;
    const StoredRecord* stored = Find(recorder, request.header.param2);
    if (!stored) return {StatusReply(request, drav::StatusNoData)};
    // The index counts from 0 here, while stream page numbers count from 1: with 3 pages, index 2
    // is the last and 3 is refused.
    if (index >= static_cast<int>(stored->pages.size())) return {StatusReply(request, drav::StatusBeyondRecordPages)};
    // Requests that are made to fail below count too. The counts and failures go by page index
    // alone, so all records share them.
    ++m_pageRequests[index];
    ReplyFrame frame = PageFrame(kCmdPage, request.header.param1, 256, stored->pages[index]);
    auto it = m_failures.find(index);
    if (it != m_failures.end() && it->second.times > 0) {
        // Each failing request uses up one count: with times 2, the first two requests fail and
        // the third gets the page.
        --it->second.times;
        switch (it->second.fault) {
        case PageFault::Status: return {StatusReply(request, drav::StatusNoData)};
        case PageFault::Short: frame.payload.resize(frame.payload.size() / 2); break;
        case PageFault::WrongCommand: frame.command = drav::CmdGetPageInfo; break;
        // An empty list means that no reply frame is sent.
        case PageFault::Silence: return {};
        }
    }
    return {frame};
}

}  // namespace abpsim
