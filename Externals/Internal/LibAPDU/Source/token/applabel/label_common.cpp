/*
 * Runs the base's two one-command label exchanges: each sends, checks the status word and, on
 * read, trims the answer.
 */
#include "applabel/label_common.h"

#include "answer_data.h"

namespace libapdu {

bytes CLabelCommon::readByCommand(const bytes& command, bool skipFirst) {
    bytes answer;
    send(command, answer);
    checkSW(answer);
    bytes label = answerData(answer);
    // The emptiness check keeps an empty answer from erasing past its end; with skipFirst, a
    // one-byte answer gives an empty label.
    if (skipFirst && !label.empty()) label.erase(label.begin());
    while (!label.empty() && label.back() == 0x20) label.pop_back();
    return label;
}

void CLabelCommon::writeByCommand(const bytes& header, const bytes& label, const bytes& trailer) {
    if (label.size() > 0xFF) Raise(0x6B00);
    bytes command = header;
    add_1(command, label);
    command << trailer;
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

}  // namespace libapdu
