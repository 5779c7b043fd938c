package apdutest.pcsc;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.util.ArrayList;
import java.util.List;

/** What a card received, compared between stand-in cards and a card behind pcscd. */
final class Transcripts {
    private static final int HEADER = 8;

    private Transcripts() {}

    /** The commands a stand-in card received, in upper-case hex, in order. */
    static List<String> of(SimulatedCard card) {
        List<String> out = new ArrayList<>();
        for (SimulatedCard.Sent sent : card.sent()) {
            out.add(Hex.text(sent.command));
        }
        return out;
    }

    /** CLA INS P1 P2: what random challenges, keys and MACs leave alone. */
    static String header(String command) {
        return command.substring(0, Math.min(HEADER, command.length()));
    }

    /** GET RESPONSE, whose Le is the length the card announced for its last answer. */
    private static boolean isGetResponse(String command) {
        return command.length() >= 4 && command.startsWith("C0", 2);
    }

    /**
     * The card behind pcscd received what the stand-in card did: as many commands, each with
     * the same header, and byte for byte wherever two stand-in runs of the same steps agree.
     * Where they differ, the commands carry random values, whose length varies too (a key
     * agreement's public value with leading zero bytes is shorter); so does what the card
     * answers, and with it the Le of the GET RESPONSE that fetches the answer.
     */
    static void assertSameCommands(List<String> standIn, List<String> standInAgain,
                                   List<String> received) {
        assertEquals(standIn.size(), standInAgain.size(), "two stand-in runs differ in length");
        for (int i = 0; i < Math.min(standIn.size(), received.size()); i++) {
            String expected = standIn.get(i);
            String got = received.get(i);
            boolean exact = expected.equals(standInAgain.get(i)) && !isGetResponse(expected);
            if (exact ? !expected.equals(got) : !header(expected).equals(header(got))) {
                fail("command " + (i + 1) + " of " + standIn.size() + ": the stand-in card got "
                     + expected + ", the card behind pcscd " + got);
            }
        }
        assertEquals(standIn.size(), received.size(), "commands received");
    }
}
