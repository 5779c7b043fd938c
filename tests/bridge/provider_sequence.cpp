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
using BRNC::APDUSupport::CCardTurn;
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

// The commands that make a new file's object. Where a file is made of several steps, the one
// whose answer names the made object (DataStore's COMMIT OBJECT as new, with its label; Gost's
// NEW OBJECT, whose answer is the object's FID), or the step in which the card makes the file
// (Gost2's third, with the name and access word).
const bytes DATASTORE_COMMIT_AS_NEW = {0x80, 0x20, 0x50, 0x00, 0x04, 0x01};
const bytes VELT_CREATE = {0x00, 0xE0, 0x00, 0x00};
const bytes JAVA_CREATE = {0x80, 0x16, 0x01, 0x00};
const bytes MINSA_CREATE = {0x80, 0x09, 0x01, 0x00};
const bytes VUVIZODUV_CREATE_FILE = {0x00, 0xE0, 0x01, 0x00};
const bytes GOST_NEW_OBJECT = {0x80, 0x12, 0x20, 0x00};
const bytes GOST2_NAME_NEW_FILE = {0x80, 0x4C, 0x30, 0x01};

}  // namespace

const std::vector<SequenceFamily>& sequenceFamilies() {
    // Writes in place; the refusal of a container that holds files (0: it goes with them);
    // directories in memory only; then the room the card gets and the command that makes a
    // file.
    static const std::vector<SequenceFamily> families = {
        {"DataStore", {false, 0x6900, false}, 4200, DATASTORE_COMMIT_AS_NEW},
        {"Velt16", {true, 0x6900, false}, 0, VELT_CREATE},
        {"Velt42", {true, 0x6900, false}, 0, VELT_CREATE},
        {"Java", {true, 0x6900, false}, 0, JAVA_CREATE},
        {"Minsa", {true, 0x6900, false}, 0, MINSA_CREATE},
        {"Vuvizoduv", {true, 0, false}, 0, VUVIZODUV_CREATE_FILE},
        {"Gost", {false, 0x6900, true}, 0, GOST_NEW_OBJECT},
        {"Gost2", {true, 0x6900, false}, 0, GOST2_NAME_NEW_FILE},
    };
    return families;
}

ProviderSequence::ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                                   const CardFault& fault, std::size_t tokens)
    : m_family(family),
      m_pin(probedFamily(family.card).userPin),
      m_random(seed),
      m_fault(fault),
      m_model(family.rules, tokens),
      m_story(tokens > 1 ? std::string(family.card) + ", " + std::to_string(tokens) + " tokens"
                         : std::string(family.card),
              seed),
      m_card(simcards::makeCard(family.card)),
      m_identity(m_kept),
      m_tokens(tokens) {
    if (family.room != 0) m_card->applet<simcards::DataStoreApplet>()->setCapacity(family.room);
    testing_support::arm(*m_card, fault);
    m_story.setFault(fault);
}

bool ProviderSequence::openTokens() {
    for (std::size_t token = 0; token < m_tokens.size(); ++token)
        if (!perform(newTokenOperation(token))) return false;
    m_setUpEnd = m_card->commandCount();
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
    if (!faultMet() || m_family.card != std::string(accepted.card)) return false;
    const auto& log = m_card->log();
    const bytes previous = m_fault.command > 1 ? log[m_fault.command - 2].command : bytes();
    return accepted.hit(m_fault, log[m_fault.command - 1].command, previous);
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

// Whether the fault hit the family's CREATE, sent by a create that raised, and the card carried
// the command out while its answer was lost.
bool ProviderSequence::createAnswerLost(const CreateWatchToken& watch) const {
    if (m_fault.kind != FaultKind::AnswerLost) return false;
    const bytes& faulted = m_card->log()[m_fault.command - 1].command;
    return startsWith(faulted, m_family.create) && watch.unconfirmedCreateSent(m_fault.command);
}

bool ProviderSequence::fail(const std::string& why) {
    if (m_fault.kind != FaultKind::None && !faultMet()) m_story.step("(the fault has not come)");
    m_failure = m_story.text(*m_card) + "  " + why + "\n";
    return false;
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

// What the token now reads from the card, through a call of its own; false when it cannot
// read it.
bool ProviderSequence::observe(std::size_t token, CardView& seen) {
    long long error = SUCCEEDED;
    const std::size_t before = m_card->commandCount();
    m_model.reached(token);
    const bool returned = outcomeOf(
        [&] {
            CCardCall turn(m_module, m_tokens[token].key, m_identity, cardObject());
            turn.catchUp();
            seen = bridge_testing::observe(turn.token());
        },
        error);
    if (m_card->commandCount() > before)
        m_checkCommands.emplace_back(before + 1, m_card->commandCount());
    if (!returned) return false;
    if (error != SUCCEEDED)
        return fail("the token cannot go on: reading the containers raised " + codeText(error));
    return true;
}

bool ProviderSequence::check(std::size_t token, const char* when) {
    CardView seen;
    if (!observe(token, seen)) return false;
    m_model.settle(token, seen);
    const CardView expected = m_model.state(token);
    if (seen == expected) return true;
    return fail(std::string(when) + ", the card holds " + describe(seen) +
                "\n  where the model holds " + describe(expected));
}

// As createToken opens a token, in its card's turn; then the provider logs in.
void ProviderSequence::openToken(std::size_t token) {
    OpenToken& slot = m_tokens[token];
    const long long key = ++m_lastKey;
    {
        CCardTurn turn(m_module.cards(), m_identity, cardObject(), CCardTurn::Kind::Creation);
        libapdu::u16 applet = 0;
        std::unique_ptr<libapdu::IToken> opened = openProbedToken(*m_card, &applet);
        simcards::SimulatedCard* card = m_card.get();
        auto* watch =
            new CreateWatchToken(std::move(opened), [card] { return card->commandCount(); });
        m_module.RegisterToken(key, sh_ptr<libapdu::IToken>(watch), applet);
        turn.madeToken(key, applet);
        slot.key = key;
        slot.watch = watch;
    }
    CCardCall login(m_module, key, m_identity, cardObject());
    login.catchUp();
    m_module.LoginTo(key, m_pin);
}

void ProviderSequence::dropToken(std::size_t token) {
    OpenToken& slot = m_tokens[token];
    if (slot.key == 0) return;
    m_module.DestroyToken(slot.key);
    slot = OpenToken{};
}

// The token goes; a new one is opened and logged in as the provider does, again when the
// fault stopped it.
bool ProviderSequence::newToken(std::size_t token) {
    dropToken(token);
    for (int attempt = 0;; ++attempt) {
        const std::size_t before = m_card->commandCount();
        long long error = SUCCEEDED;
        if (!outcomeOf([&] { openToken(token); }, error)) return false;
        if (error == SUCCEEDED) break;
        m_story.outcome(codeText(error));
        dropToken(token);
        if (!metFault(before) || attempt > 0) return fail("no token could be opened");
        m_story.step(tokenName(token) + "new token, login, again");
    }
    m_story.outcome("ok");
    m_model.apply(newTokenOperation(token), true);
    return check(token, "on a new token");
}

bool ProviderSequence::perform(const Operation& op) {
    m_story.step(tokenName(op.token) + op.describe());
    if (op.op == Op::NewToken) return newToken(op.token);

    const std::size_t before = m_card->commandCount();
    const std::size_t logBefore = m_card->log().size();
    CreateWatchToken& watch = *m_tokens[op.token].watch;
    watch.forgetCreates();
    m_model.reached(op.token);
    const Outcome expected = m_model.expect(op, freeMemory());
    Outcome got;
    if (!outcomeOf([&] { call(op, got); }, got.error)) return false;
    m_story.outcome(codeText(got.error));
    const bool succeeded = got.error == SUCCEEDED;

    if (!metFault(before)) {
        if (!expected.allows(got.error))
            return fail("the model expects " + expected.errorText());
        if (succeeded) {
            const std::string wrong = differentResult(op, expected, got);
            if (!wrong.empty()) return fail("the call " + wrong);
        }
        m_model.learn(op, got);
        m_model.apply(op, succeeded);
        return succeeded || check(op.token, "after the failed call");
    }

    // The call met the fault. Whatever its outcome, the token goes on and the card holds the
    // call's container and file old or new. A result the call gave is not checked: the card's
    // answer to it may be the one that was lost.
    FaultContext context;
    context.createAnswerLost = createAnswerLost(watch);
    context.rewroteAnew = rewroteAnew(logBefore);
    CardView seen;
    if (!observe(op.token, seen)) return false;
    m_model.settle(op.token, seen);
    const std::string wrong = m_model.judge(op, seen, context);
    if (!wrong.empty()) return fail(wrong);
    m_model.adopt(op, seen, succeeded);
    // Half of the time a new token reads the card at once, before what the token's facets keep
    // in memory can hide anything.
    return !chance(50) || perform(newTokenOperation(op.token));
}

}  // namespace bridge_testing
