#include "provider_sequence.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#include "CardCall.h"
#include "card_tokens.h"
#include "cards/applet_datastore.h"
#include "cards/card_factory.h"

namespace bridge_testing {

namespace {

using BRNC::APDUSupport::CCardCall;
using libapdu::bytes;
using libapdu::u16;
using testing_support::CardFault;
using testing_support::FaultKind;

const std::size_t STEPS = 30;
// Identifiers that every family can name (the DataStore label layout only those of its key
// table).
const u16 CONTAINERS[] = {0x0001, 0xCC00, 0xCC0A};
const int FILES[] = {0xF001, 0xF002, 0xF003, 0xF004, 0xF005, 0xF006, 0xF007};
// A file the bridge does not make.
const int UNKNOWN_FILE = 0xF010;
// OPEN WRITE BUFFER, and the DataStore card's answer when it has no room for the buffer.
const bytes OPEN_WRITE_BUFFER = {0x80, 0x20, 0x10, 0x00};
const bytes NO_ROOM = {0x6F, 0x00};

// The ways a sequence may leave the model after its second fault without leaving anything that
// no number of faults may leave.
const char* const UNNAMED_CHANGED =
    "a call that met the second fault changed a container or file that no call which met a "
    "fault named";
const char* const FAULTED_TOKEN_READS_OTHERWISE =
    "after the second fault the token that met it reads the card otherwise than a new token";
const char* const LATER_CALL_ENDS_OTHERWISE =
    "after two faults a call that met none ends otherwise than the model says";
const char* const TOKEN_READS_OTHERWISE =
    "after two faults a token reads the card otherwise than the model holds";
const char* const NEW_TOKEN_READS_OTHERWISE =
    "after two faults a new token reads the card otherwise than the model holds";

Operation newTokenOperation(std::size_t token) {
    Operation op;
    op.op = Op::NewToken;
    op.token = token;
    return op;
}

std::string hexName(u16 value) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

std::set<u16> containerList(const std::wstring& text) {
    std::set<u16> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos) end = text.size();
        out.insert(static_cast<u16>(std::stoul(text.substr(start, end - start), nullptr, 16)));
        start = end + 1;
    }
    return out;
}

bool startsWith(const bytes& command, const bytes& prefix) {
    return command.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), command.begin());
}

std::string differentResult(const Operation& op, const Outcome& expected, const Outcome& got) {
    if (op.op == Op::Read && got.content != expected.content) return "read other content";
    if (op.op == Op::Size && got.size != expected.size)
        return "gave size " + std::to_string(got.size);
    if (op.op == Op::List) {
        // Every container the model knows of, and none but those it may or may not.
        std::set<u16> allowed = expected.containers;
        allowed.insert(expected.mayList.begin(), expected.mayList.end());
        if (!std::includes(got.containers.begin(), got.containers.end(),
                           expected.containers.begin(), expected.containers.end()) ||
            !std::includes(allowed.begin(), allowed.end(), got.containers.begin(),
                           got.containers.end()))
            return "listed other containers";
    }
    return "";
}

}  // namespace

const std::vector<SequenceFamily>& sequenceFamilies() {
    // Writes in place; the refusal of a container that holds files (0: it goes with them);
    // directories in memory only; then the room the card gets.
    static const std::vector<SequenceFamily> families = {
        {"DataStore", {false, 0x6900, false}, 4200},
        {"Velt16", {true, 0x6900, false}, 0},
        {"Velt42", {true, 0x6900, false}, 0},
        {"Java", {true, 0x6900, false}, 0},
        {"Minsa", {true, 0x6900, false}, 0},
        {"Vuvizoduv", {true, 0, false}, 0},
        {"Gost", {false, 0x6900, true}, 0},
        {"Gost2", {true, 0x6900, false}, 0},
    };
    return families;
}

ProviderSequence::ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                                   const CardFault& fault, std::size_t tokens)
    : m_family(family),
      m_pin(probedFamily(family.card).userPin),
      m_random(seed),
      m_faults{fault},
      m_model(family.rules, tokens),
      m_story(tokens > 1 ? std::string(family.card) + ", " + std::to_string(tokens) + " tokens"
                         : std::string(family.card),
              seed),
      m_card(simcards::makeCard(family.card)),
      m_identity(m_kept),
      m_tokens(tokens) {
    if (family.room != 0) m_card->applet<simcards::DataStoreApplet>()->setCapacity(family.room);
    testing_support::arm(*m_card, fault);
}

ProviderSequence::ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                                   std::vector<CardFault> faults,
                                   const std::vector<std::size_t>& operationCommands,
                                   std::size_t tokens)
    : ProviderSequence(family, seed, CardFault{}, tokens) {
    m_faults = faults;
    m_placed.emplace(std::move(faults), operationCommands);
    m_placed->arm(*m_card, [this] { return inOperation(); });
}

std::vector<CardFault> ProviderSequence::metFaults() const {
    std::vector<CardFault> met;
    for (const CardFault& f : m_placed ? m_placed->met() : m_faults)
        if (f.kind != FaultKind::None && f.command != 0 && f.command <= m_card->commandCount())
            met.push_back(f);
    return met;
}

std::size_t ProviderSequence::faultsMetSince(std::size_t before) const {
    const std::vector<CardFault> met = metFaults();
    return static_cast<std::size_t>(std::count_if(
        met.begin(), met.end(), [before](const CardFault& f) { return f.command > before; }));
}

bool ProviderSequence::openTokens() {
    for (std::size_t token = 0; token < m_tokens.size(); ++token)
        if (!perform(newTokenOperation(token))) return false;
    m_setUpEnd = m_card->commandCount();
    m_setUpDone = true;
    return true;
}

std::string ProviderSequence::run() {
    if (!openTokens()) return m_failure;
    for (std::size_t i = 0; i < STEPS; ++i)
        if (!perform(next())) return m_failure;
    // Whatever the steps left, a new token reads it from the card.
    if (!perform(newTokenOperation(0))) return m_failure;
    return "";
}

std::string ProviderSequence::run(const std::vector<Operation>& script) {
    if (!openTokens()) return m_failure;
    for (const Operation& op : script)
        if (!perform(op)) return m_failure;
    if (!perform(newTokenOperation(0))) return m_failure;
    return "";
}

std::vector<std::size_t> ProviderSequence::operationCommands() const {
    std::vector<std::size_t> numbers;
    auto check = m_checkCommands.begin();
    for (std::size_t n = m_setUpEnd + 1; n <= m_card->commandCount(); ++n) {
        while (check != m_checkCommands.end() && check->second < n) ++check;
        if (check == m_checkCommands.end() || n < check->first) numbers.push_back(n);
    }
    return numbers;
}

bool ProviderSequence::hit(const AcceptedOutcome& accepted) const {
    if (m_family.card != std::string(accepted.card)) return false;
    const auto& log = m_card->log();
    for (const CardFault& fault : metFaults()) {
        const bytes previous = fault.command > 1 ? log[fault.command - 2].command : bytes();
        if (accepted.hit(fault, log[fault.command - 1].command, previous)) return true;
    }
    return false;
}

std::size_t ProviderSequence::pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(m_random);
}

const ContainerFiles* ProviderSequence::openFiles(std::size_t token) const {
    return m_model.cardFiles(m_model.openContainer(token));
}

// Mostly a file of the open container, when it has any.
int ProviderSequence::chooseFile(std::size_t token) {
    if (chance(4)) return UNKNOWN_FILE;
    const ContainerFiles* files = openFiles(token);
    if (files && !files->empty() && chance(75)) {
        auto it = files->begin();
        std::advance(it, static_cast<std::ptrdiff_t>(pick(0, files->size() - 1)));
        return it->first;
    }
    return FILES[pick(0, std::size(FILES) - 1)];
}

std::size_t ProviderSequence::storedSize(std::size_t token, int file) const {
    const ContainerFiles* files = openFiles(token);
    if (!files) return 0;
    const auto found = files->find(static_cast<u16>(file));
    return found == files->end() ? 0 : found->second.size();
}

// Mostly no more than the file holds or is made with; now and then more.
std::size_t ProviderSequence::dataLength(std::size_t token, int file) {
    const std::size_t stored = storedSize(token, file);
    if (stored != 0 && chance(70)) return pick(0, stored);
    const std::size_t initial = newFileSize(file, 0);
    if (initial == 0 || chance(15)) return pick(0, 300);
    return chance(75) ? pick(0, initial) : pick(initial, 2 * initial);
}

std::string ProviderSequence::tokenName(std::size_t token) const {
    if (m_tokens.size() < 2) return "";
    return std::string(1, static_cast<char>('A' + token)) + ": ";
}

Operation ProviderSequence::next() {
    Operation op;
    if (m_tokens.size() > 1) op.token = pick(0, m_tokens.size() - 1);
    const std::size_t token = op.token;
    std::size_t r = pick(0, 99);
    // Operations on files mostly find a container open.
    if (r < 63 && m_model.openContainer(token) == 0 && chance(90)) r = 63;
    if (r < 35) {
        op.op = Op::Store;
        op.file = chooseFile(token);
        op.data.resize(dataLength(token, op.file));
        for (auto& b : op.data) b = static_cast<libapdu::u8>(pick(0, 255));
    } else if (r < 47) {
        op.op = Op::Read;
        op.file = chooseFile(token);
        const std::size_t stored = storedSize(token, op.file);
        op.length = chance(70) ? stored : pick(0, stored);
    } else if (r < 55) {
        op.op = Op::Size;
        op.file = chooseFile(token);
    } else if (r < 63) {
        op.op = Op::Delete;
        op.file = chooseFile(token);
    } else if (r < 75) {
        op.op = Op::Open;
        op.container = CONTAINERS[pick(0, std::size(CONTAINERS) - 1)];
        op.flag = chance(70);
    } else if (r < 85) {
        op.op = Op::Close;
        op.flag = chance(50);
    } else if (r < 91) {
        op.op = Op::List;
    } else {
        op.op = Op::NewToken;
    }
    return op;
}

long long ProviderSequence::freeMemory() const {
    const auto* store = m_card->applet<simcards::DataStoreApplet>();
    return store ? static_cast<long long>(store->freeMemory()) : -1;
}

// Whether the card, since the log entry given, had no room to rewrite a DataStore file beside
// itself, which the store then deletes and makes anew.
bool ProviderSequence::rewroteAnew(std::size_t fromLogEntry) const {
    const auto& log = m_card->log();
    return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(fromLogEntry), log.end(),
                       [](const simcards::Exchange& e) {
                           return startsWith(e.command, OPEN_WRITE_BUFFER) && e.answer == NO_ROOM;
                       });
}

bool ProviderSequence::fail(const std::string& why) {
    const std::size_t armed = static_cast<std::size_t>(std::count_if(
        m_faults.begin(), m_faults.end(),
        [](const CardFault& f) { return f.kind != FaultKind::None; }));
    if (faultsMet() < armed)
        m_story.step(armed > 1 ? "(not every fault has come)" : "(the fault has not come)");
    m_story.setFaults(m_placed ? m_placed->met() : m_faults);
    m_failure = m_story.text(*m_card) + "  " + why + "\n";
    return false;
}

bool ProviderSequence::mustNever(const std::string& what) {
    m_mustNeverBroken = true;
    m_stray = nullptr;
    return fail("what no number of faults may leave: " + what);
}

// After two faults, a way of leaving the model that the run stops at, counted and named;
// before the run stops, a new token must still read the card and find none of what no number
// of faults may leave.
bool ProviderSequence::stray(const char* kind, const std::string& why, bool readAfreshAlready) {
    if (!readAfreshAlready) {
        CardView fresh;
        std::string broken;
        if (!readAfresh(fresh, broken)) return false;
        if (!broken.empty()) return mustNever(broken);
    }
    m_stray = kind;
    return fail(why);
}

bool ProviderSequence::strayOrFail(const char* kind, const std::string& why) {
    return bestEffort() ? stray(kind, why) : fail(why);
}

// The call's error, or SUCCEEDED. An exception that no caller of the bridge expects fails the
// sequence.
template <typename Call>
bool ProviderSequence::outcomeOf(Call&& call, long long& error) {
    error = SUCCEEDED;
    try {
        call();
    } catch (const libapdu::IException& e) {
        error = e.code();
    } catch (const CAException& e) {
        error = e.m_code;
    } catch (const simcards::TransportFailure&) {
        error = TRANSPORT_BROKEN;
    } catch (const std::exception& e) {
        return fail(std::string("unexpected exception: ") + e.what());
    }
    return true;
}

// As a native method calls: the token's and the card's turns, the token brought up to date
// with the card, then the module's operation.
void ProviderSequence::call(const Operation& op, Outcome& got) {
    const long long key = m_tokens[op.token].key;
    CCardCall turn(m_module, key, m_identity, cardObject());
    turn.catchUp();
    switch (op.op) {
        case Op::Open:
            m_module.OpenDir(key, hexName(op.container), op.flag ? 1 : 0);
            return;
        case Op::Close:
            m_module.CloseDir(key, op.flag ? 1 : 0);
            return;
        case Op::Store: {
            bytes data = op.data;
            m_module.StoreFile(key, op.file, data, 0);
            return;
        }
        case Op::Read:
            got.content.assign(op.length, 0);
            m_module.ReadFile(key, op.file, 0, got.content);
            return;
        case Op::Size:
            got.size = m_module.GetFileSize(key, op.file);
            return;
        case Op::Delete:
            m_module.DeleteFile(key, op.file);
            return;
        case Op::List:
            got.containers = containerList(m_module.GetDirList(key));
            return;
        case Op::NewToken:
            return;
    }
}

// What the token now reads from the card, through a call of its own, or the error that
// reading raised; false when it raised what no caller of the bridge expects.
bool ProviderSequence::observe(const OpenToken& token, CardView& seen, long long& error) {
    const std::size_t before = m_card->commandCount();
    m_checking = true;
    const bool returned = outcomeOf(
        [&] {
            CCardCall turn(m_module, token.key, m_identity, cardObject());
            turn.catchUp();
            seen = bridge_testing::observe(turn.token());
        },
        error);
    m_checking = false;
    if (m_card->commandCount() > before)
        m_checkCommands.emplace_back(before + 1, m_card->commandCount());
    return returned;
}

// What the token reads must be what the model holds. A token that was opened just now reads
// the card alone, and must show what every success since the last such reading did.
bool ProviderSequence::check(std::size_t token, const std::string& when, bool newlyOpened) {
    CardView seen;
    long long error = SUCCEEDED;
    m_model.reached(token);
    if (!observe(m_tokens[token], seen, error)) return false;
    if (error != SUCCEEDED) {
        const std::string why = "the token cannot go on: reading the containers raised " +
                                codeText(error);
        // After two faults a token may be unable to go on; a new one never.
        if (!bestEffort() || newlyOpened) return fail(why);
        m_story.step(tokenName(token) + "(" + why + "; a new token takes its place)");
        return newToken(token);
    }
    m_model.settle(token, seen);
    std::string broken = newlyOpened ? m_mustNevers.checkFresh(seen)
                                     : m_mustNevers.foreignContent(seen);
    if (broken.empty()) broken = objectsSharingAName(*m_card);
    if (!broken.empty()) return mustNever(broken);
    const CardView expected = m_model.state(token);
    if (seen == expected) return true;
    return strayOrFail(newlyOpened ? NEW_TOKEN_READS_OTHERWISE : TOKEN_READS_OTHERWISE,
                       when + ", the card holds " + describe(seen) + "\n  where the model holds " +
                           describe(expected));
}

// A token that none of the sequence's calls uses opens on the card, reads it and goes. False
// when it could not: a new token must always read the card.
bool ProviderSequence::readAfresh(CardView& fresh, std::string& broken) {
    m_story.step("(a new token reads the card)");
    OpenToken reader;
    long long error = SUCCEEDED;
    const std::size_t before = m_card->commandCount();
    m_checking = true;
    const bool opened = outcomeOf([&] { openToken(reader); }, error);
    m_checking = false;
    if (m_card->commandCount() > before)
        m_checkCommands.emplace_back(before + 1, m_card->commandCount());
    if (opened && error == SUCCEEDED && !observe(reader, fresh, error)) return false;
    dropToken(reader);
    m_model.readByAnother();
    if (!opened) return false;
    if (error != SUCCEEDED)
        return fail("a new token cannot read the card: " + codeText(error));
    broken = m_mustNevers.checkFresh(fresh);
    if (broken.empty()) broken = objectsSharingAName(*m_card);
    return true;
}

// What a new token reads is what the model holds for the card.
bool ProviderSequence::readsAsTheModel() {
    CardView fresh;
    std::string broken;
    if (!readAfresh(fresh, broken)) return false;
    if (!broken.empty()) return mustNever(broken);
    if (fresh == m_model.card()) return true;
    return stray(FAULTED_TOKEN_READS_OTHERWISE,
                 "a new token reads " + describe(fresh) +
                     "\n  where the token that met the fault read " + describe(m_model.card()),
                 true);
}

// As createToken opens a token, in its card's turn; then the provider logs in.
void ProviderSequence::openToken(OpenToken& slot) {
    const long long key = ++m_lastKey;
    createProbedToken(m_module, m_identity, cardObject(), *m_card, key);
    slot.key = key;
    CCardCall login(m_module, key, m_identity, cardObject());
    login.catchUp();
    m_module.LoginTo(key, m_pin);
}

void ProviderSequence::dropToken(OpenToken& slot) {
    if (slot.key == 0) return;
    m_module.DestroyToken(slot.key);
    slot = OpenToken{};
}

// The token goes; a new one is opened and logged in as the provider does, again as long as
// each opening met a fault.
bool ProviderSequence::reopen(std::size_t token) {
    dropToken(m_tokens[token]);
    for (std::size_t attempt = 0;; ++attempt) {
        const std::size_t before = m_card->commandCount();
        long long error = SUCCEEDED;
        if (!outcomeOf([&] { openToken(m_tokens[token]); }, error)) return false;
        if (error == SUCCEEDED) break;
        m_story.outcome(codeText(error));
        dropToken(m_tokens[token]);
        if (faultsMetSince(before) == 0 || attempt >= m_faults.size())
            return fail("no token could be opened");
        m_story.step(tokenName(token) + "new token, login, again");
    }
    m_story.outcome("ok");
    m_model.apply(newTokenOperation(token), true);
    return true;
}

bool ProviderSequence::newToken(std::size_t token) {
    return reopen(token) && check(token, "on a new token", true);
}

// What a call that returned says of the files.
void ProviderSequence::claimSuccess(const Operation& op, u16 open) {
    if (open == 0) return;
    const FileName file{open, static_cast<u16>(op.file)};
    if (op.op == Op::Store) m_mustNevers.succeeded(file, op.data);
    if (op.op == Op::Delete) m_mustNevers.succeeded(file, std::nullopt);
    if (op.op == Op::Close && op.flag) m_mustNevers.containerGone(open);
}

void ProviderSequence::noteFaulted(const Operation& op, u16 open) {
    const auto named = [&](u16 file) {
        m_faultedFiles.insert({open, file});
        m_mustNevers.unsettled({open, file});
    };
    switch (op.op) {
        case Op::Store:
        case Op::Delete:
            if (open == 0) return;
            m_faultedContainers.insert(open);
            named(static_cast<u16>(op.file));
            return;
        case Op::Open:
            m_faultedContainers.insert(op.container);
            return;
        case Op::Close:
            if (!op.flag || open == 0) return;
            m_faultedContainers.insert(open);
            if (const ContainerFiles* files = m_model.cardFiles(open))
                for (const auto& f : *files) named(f.first);
            return;
        case Op::Read:
        case Op::Size:
        case Op::List:
        case Op::NewToken:
            return;
    }
}

// The call met the second fault, alone or with the first. Whatever it returned, the files and
// containers that the calls which met faults named may be anything their own stores left, or
// gone; the token may even be unable to read the card, and a new one takes its place. What a
// new token then reads is what the model takes.
bool ProviderSequence::afterSecondFault(const Operation& op, bool succeeded, u16 open) {
    CardView seen;
    long long error = SUCCEEDED;
    if (!observe(m_tokens[op.token], seen, error)) return false;
    Operation taken = op;
    bool takenSucceeded = succeeded;
    if (error != SUCCEEDED) {
        m_story.step(tokenName(op.token) +
                     "(the token cannot go on: reading the containers raised " +
                     codeText(error) + "; a new token takes its place)");
        if (!reopen(op.token)) return false;
        if (!observe(m_tokens[op.token], seen, error)) return false;
        if (error != SUCCEEDED)
            return fail("a new token cannot read the card: " + codeText(error));
        taken = newTokenOperation(op.token);
        takenSucceeded = true;
    }
    // What the token saw settles which of the folders it kept in memory it still keeps.
    m_model.settle(op.token, seen);
    std::string broken = m_mustNevers.foreignContent(seen);
    if (broken.empty()) broken = objectsSharingAName(*m_card);
    if (!broken.empty()) return mustNever(broken);
    const std::string wrong = m_model.judgeBestEffort(m_model.state(op.token), seen,
                                                      m_faultedFiles, m_faultedContainers);
    if (!wrong.empty()) return stray(UNNAMED_CHANGED, wrong);
    m_model.adopt(taken, seen, takenSucceeded);
    m_mustNevers.held(m_model.card());
    if (succeeded) claimSuccess(op, open);
    return readsAsTheModel();
}

bool ProviderSequence::perform(const Operation& op) {
    m_story.step(tokenName(op.token) + op.describe());
    if (op.op == Op::NewToken) return newToken(op.token);

    const std::size_t logBefore = m_card->log().size();
    const std::size_t faultsBefore = faultsMet();
    m_model.reached(op.token);
    const u16 open = m_model.openContainer(op.token);
    if (op.op == Op::Store && open != 0)
        m_mustNevers.stored({open, static_cast<u16>(op.file)}, op.data);
    const Outcome expected = m_model.expect(op, freeMemory());
    Outcome got;
    if (!outcomeOf([&] { call(op, got); }, got.error)) return false;
    m_story.outcome(codeText(got.error));
    const bool succeeded = got.error == SUCCEEDED;

    if (faultsMet() == faultsBefore) {
        if (!expected.allows(got.error))
            return strayOrFail(LATER_CALL_ENDS_OTHERWISE,
                               "the model expects " + expected.errorText());
        if (succeeded) {
            const std::string wrong = differentResult(op, expected, got);
            if (!wrong.empty()) return strayOrFail(LATER_CALL_ENDS_OTHERWISE, "the call " + wrong);
        }
        m_model.learn(op, got);
        m_model.apply(op, succeeded);
        m_mustNevers.held(m_model.card());
        if (succeeded) claimSuccess(op, open);
        return succeeded || check(op.token, "after the failed call", false);
    }

    noteFaulted(op, open);
    if (bestEffort()) return afterSecondFault(op, succeeded, open);

    // The call met the fault. Whatever its outcome, the token goes on and the card holds the
    // call's container and file old or new. A result the call gave is not checked: the card's
    // answer to it may be the one that was lost.
    FaultContext context;
    context.rewroteAnew = rewroteAnew(logBefore);
    CardView seen;
    long long error = SUCCEEDED;
    if (!observe(m_tokens[op.token], seen, error)) return false;
    if (error != SUCCEEDED)
        return fail("the token cannot go on: reading the containers raised " + codeText(error));
    m_model.settle(op.token, seen);
    const std::string broken = objectsSharingAName(*m_card);
    if (!broken.empty()) return mustNever(broken);
    const std::string wrong = m_model.judge(op, seen, context);
    if (!wrong.empty()) return fail(wrong);
    m_model.adopt(op, seen, succeeded);
    m_mustNevers.held(m_model.card());
    if (succeeded) claimSuccess(op, open);
    // Half of the time a new token reads the card at once, before what the token's facets keep
    // in memory can hide anything.
    return !chance(50) || perform(newTokenOperation(op.token));
}

}  // namespace bridge_testing
