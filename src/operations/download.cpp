// A file fetched into a local path with a GET on the transport's loop. The
// transfer reads the local name back from the body, writes every received block to
// that file and reports the name, not the content.
#include "api/net_mgr.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

int CNetMgr::DownLoadFile(const SGA_WCHAR* url, const SGA_WCHAR* localFile) {
    // A custom event number set for the next download is used once.
    const int eventNumber = TakeEventNumber(kEventDownLoadFile);
    return RequestComposer(*this, eventNumber).RuleD(url).Text("fileName", localFile).Get(WideCopy(localFile));
}

}  // namespace sga
