// How many commands each of the bridge's operations sends to the card, per family, on the
// simulated cards: on a real card every exchange costs 10 to 50 ms, so this table is the
// provider's waiting time. A change that sends more commands for the same job shows here.
//
// The operations go through the bridge's token module as the native methods call them; only
// the Java side is left out. Counts are exact and do not vary from run to run.
//
// Adding a family: one row in ROWS, naming its simulated card, its user PIN and a new one,
// and anything to do right after opening (such as choosing a file-system layout).
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "APDUTokenModule.h"
#include "TokenProbe.h"
#include "cards/card_factory.h"
#include "cards/simulated_card.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using libapdu::bytes;
using libapdu::u16;

struct FamilyRow {
    const char* name;
    const char* card;  // the simulated card's family
    const wchar_t* userPin;
    const wchar_t* newPin;
    // Run right after the token is opened; may be empty.
    std::function<void(libapdu::IToken&)> afterOpen;
};

const std::vector<FamilyRow> ROWS = {
    {"DataStore, label layout", "DataStore", L"1234", L"5678", {}},
    {"DataStore, table layout", "DataStore", L"1234", L"5678",
     [](libapdu::IToken& token) { token.switchToFileSystem(2); }},
    {"Velt16/32", "Velt16", L"1234", L"5678", {}},
    {"Velt42/42b", "Velt42", L"1234", L"5678", {}},
    {"Velt42/42b, FIPS", "Velt42Fips", L"1234", L"5678", {}},
    {"Gost", "Gost", L"123456", L"7654321", {}},
    {"Gost2", "Gost2", L"123456", L"7654321", {}},
    {"Java", "Java", L"1234", L"5678", {}},
    {"Java, FIPS", "JavaFips", L"1234", L"5678", {}},
    {"Minsa", "Minsa", L"1234", L"5678", {}},
    {"Minsa, FIPS", "MinsaFips", L"1234", L"5678", {}},
    {"Vuvizoduv", "Vuvizoduv", L"1234", L"5678", {}},
};

// The seven container files and their initial sizes: each is stored with that much data.
struct ContainerFile {
    int id;
    std::size_t size;
};
const ContainerFile FILES[] = {{0xF001, 64}, {0xF002, 80}, {0xF003, 2048}, {0xF004, 64},
                               {0xF005, 80}, {0xF006, 96}, {0xF007, 8}};
const char* const CONTAINER = "cc01";
const u16 NO_APPLET = 0xFFFF;

// The token's transport: the simulated card, which counts what it receives.
class CardLink : public libapdu::ISender {
public:
    explicit CardLink(simcards::SimulatedCard& card) : m_card(card) {}
    void send(const bytes& command, bytes& answer) override { m_card.send(command, answer); }
    bytes atr() override { return m_card.atr(); }

private:
    simcards::SimulatedCard& m_card;
};

struct Cell {
    std::size_t commands = 0;
    int failure = -1;  // the code an operation ended with, when it did not succeed
};

struct Column {
    const char* title;
    std::function<void(CAPDUTokenModule&, long long, const FamilyRow&)> run;
};

// Opens a token as CreateToken does, without Java: the probe, the gate, the final selection.
void open(CAPDUTokenModule& module, long long key, simcards::SimulatedCard& card,
          const FamilyRow& row) {
    std::unique_ptr<libapdu::ISender> link(new CardLink(card));
    sh_ptr<libapdu::IToken> token(libapdu::IToken::create(link).release());
    const BRNC::APDUSupport::SenderFactory chipReader = [&card] {
        return std::unique_ptr<libapdu::ISender>(new CardLink(card));
    };
    const u16 chosen = BRNC::APDUSupport::ChooseApplet(*token.get(), chipReader, NO_APPLET);
    token->switchToApplet(chosen);
    if (row.afterOpen) row.afterOpen(*token.get());
    module.RegisterToken(key, token);
}

void readAll(CAPDUTokenModule& module, long long key) {
    module.OpenDir(key, CONTAINER, 0);
    for (const ContainerFile& f : FILES) {
        std::vector<unsigned char> buffer(module.GetFileSize(key, f.id));
        module.ReadFile(key, f.id, 0, buffer);
    }
}

const std::vector<Column> COLUMNS = {
    {"login", [](CAPDUTokenModule& m, long long key, const FamilyRow& row) { m.LoginTo(key, row.userPin); }},
    {"list", [](CAPDUTokenModule& m, long long key, const FamilyRow&) { m.GetDirList(key); }},
    {"store", [](CAPDUTokenModule& m, long long key, const FamilyRow&) {
         m.OpenDir(key, CONTAINER, 1);
         for (const ContainerFile& f : FILES) {
             std::vector<unsigned char> data(f.size, 0x5A);
             m.StoreFile(key, f.id, data, 0);
         }
     }},
    {"read", [](CAPDUTokenModule& m, long long key, const FamilyRow&) { readAll(m, key); }},
    {"change PIN", [](CAPDUTokenModule& m, long long key, const FamilyRow& row) {
         m.ChangePin(key, row.userPin, row.newPin);
     }},
};

template <typename Step>
Cell measure(simcards::SimulatedCard& card, Step step) {
    Cell cell;
    const std::size_t before = card.commandCount();
    try {
        step();
    } catch (const libapdu::IException& e) {
        cell.failure = e.code();
    } catch (...) {
        cell.failure = 0x10000;
    }
    cell.commands = card.commandCount() - before;
    return cell;
}

std::string text(const Cell& cell) {
    std::string out = std::to_string(cell.commands);
    if (cell.failure >= 0) {
        char code[16];
        std::snprintf(code, sizeof code, " (%04x)", cell.failure & 0xFFFF);
        out += code;
    }
    return out;
}

}  // namespace

int main() {
    std::printf("Commands sent per bridge operation on the simulated cards (a code in brackets:\n"
                "the operation ended with that error, as on a blank card).\n\n");
    std::vector<std::string> titles = {"open"};
    for (const Column& c : COLUMNS) titles.push_back(c.title);
    titles.push_back("read anew");
    std::printf("%-26s", "family");
    for (const std::string& t : titles) std::printf("%13s", t.c_str());
    std::printf("\n");

    for (const FamilyRow& row : ROWS) {
        std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard(row.card);
        CAPDUTokenModule module;
        const long long key = 1, second = 2;
        std::vector<Cell> cells;
        cells.push_back(measure(*card, [&] { open(module, key, *card, row); }));
        for (const Column& c : COLUMNS) cells.push_back(measure(*card, [&] { c.run(module, key, row); }));
        // A new token reads the store before its first file: what reopening costs.
        open(module, second, *card, row);
        module.LoginTo(second, row.newPin);
        cells.push_back(measure(*card, [&] { readAll(module, second); }));

        std::printf("%-26s", row.name);
        for (const Cell& cell : cells) std::printf("%13s", text(cell).c_str());
        std::printf("\n");
    }
    std::printf("\nstore: openDir creating cc01, then storeFile of F001-F007 with data of their\n"
                "initial sizes (64, 80, 2048, 64, 80, 96, 8 bytes); read: openDir, getFileSize\n"
                "and readFile of each; read anew: the same on a second token, whose first\n"
                "select reads the card's store.\n");
    return 0;
}
