/*
 * Records, for each create made through the watched file system, the card's command count before
 * and after it and whether it raised, so a command number can be checked against the spans of
 * creates that raised.
 */
#include "create_watch.h"

namespace bridge_testing {

CreateWatchToken::CreateWatchToken(std::unique_ptr<libapdu::IToken> token,
                                   std::function<std::size_t()> commandCount)
    : m_token(std::move(token)), m_commandCount(std::move(commandCount)), m_fs(*this) {}

bool CreateWatchToken::unconfirmedCreateSent(std::size_t command) const {
    // A span covers the commands after before, up to and including after: with before 5 and after
    // 7, commands 6 and 7 count.
    for (const Create& c : m_creates)
        if (c.raised && command > c.before && command <= c.after) return true;
    return false;
}

void CreateWatchToken::WatchedFS::create(libapdu::u16 fid, libapdu::CFileInfo info) {
    const std::size_t before = m_owner.m_commandCount();
    try {
        inner()->create(fid, info);
    } catch (...) {
        m_owner.m_creates.push_back(Create{before, m_owner.m_commandCount(), true});
        throw;
    }
    m_owner.m_creates.push_back(Create{before, m_owner.m_commandCount(), false});
}

}  // namespace bridge_testing
