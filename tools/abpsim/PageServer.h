// Serves the pressure pages of the simulated recorder (command 22 streams,
// command 5 single pages) with faults per round and per page: a page
// dropped or corrupted in a stream round, frames that must be ignored, a
// page that fails a number of single requests.
#ifndef ABPSIM_PAGESERVER_H
#define ABPSIM_PAGESERVER_H

#include <cstdint>
#include <map>
#include <vector>

#include "abpsim/Recorder.h"

namespace abpsim {

class PageServer {
public:
    // What happens to one page's frame in a stream round.
    enum class StreamFault {
        Drop,          // the frame is not sent
        Corrupt,       // the first sample's pressure changes, and the check word fails
        BadStatus,     // the frame carries status 5
        WrongCommand,  // the frame carries command 5
    };

    // Installs the handlers of commands 5 and 22 on the recorder; the server
    // must outlive the recorder's use.
    explicit PageServer(Recorder& recorder);

    // Applies a fault to page number page (from 1) in stream round round
    // (from 1; 0 for every round).
    void AddStreamFault(int round, int page, StreamFault fault);
    // Sends an extra frame carrying page number pageNumber at the end of the
    // round (0 for every round), with the bytes of the first page.
    void AddStrayFrame(int round, int pageNumber);
    // How a single request (command 5) fails.
    enum class PageFault {
        Status,        // a status-5 reply without the page
        Short,         // a status-0 reply carrying only half the page
        WrongCommand,  // the page in a reply with command 3
        Silence,       // no reply
    };
    // The first times single requests of page index index (from 0) fail.
    void FailPage(int index, int times, PageFault fault = PageFault::Status);

    // Forgets every fault and count.
    void Clear();

    // Stream rounds served so far.
    int Rounds() const { return m_rounds; }
    // Single requests of page index index received so far.
    int PageRequests(int index) const;

private:
    std::vector<ReplyFrame> Stream(Recorder& recorder, const Request& request);
    std::vector<ReplyFrame> SinglePage(Recorder& recorder, const Request& request);
    const StoredRecord* Find(Recorder& recorder, int record) const;

    struct RoundFault {
        int round;
        int page;
        StreamFault fault;
    };
    struct Stray {
        int round;
        int pageNumber;
    };
    struct PageFailure {
        int times;
        PageFault fault;
    };
    std::vector<RoundFault> m_roundFaults;
    std::vector<Stray> m_strays;
    std::map<int, PageFailure> m_failures;
    std::map<int, int> m_pageRequests;
    int m_rounds = 0;
};

}  // namespace abpsim

#endif
