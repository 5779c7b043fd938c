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

    /** CLA INS P1 P2 and the length: what random challenges, keys and MACs leave alone. */
    static String shape(String command) {
        String header = command.substring(0, Math.min(HEADER, command.length()));
        return header + "/" + command.length() / 2;
    }

    /**
     * The card behind pcscd received what the stand-in card did: as many commands, each of
     * the same header and length, and byte for byte wherever two stand-in runs of the same
     * steps agree (where they differ, the commands carry random values).
     */
    static void assertSameCommands(List<String> standIn, List<String> standInAgain,
                                   List<String> received) {
        assertEquals(standIn.size(), standInAgain.size(), "two stand-in runs differ in length");
        for (int i = 0; i < Math.min(standIn.size(), received.size()); i++) {
            String expected = standIn.get(i);
            String got = received.get(i);
            boolean fixed = expected.equals(standInAgain.get(i));
            if (fixed ? !expected.equals(got) : !shape(expected).equals(shape(got))) {
                fail("command " + (i + 1) + " of " + standIn.size() + ": the stand-in card got "
                     + expected + ", the card behind pcscd " + got);
            }
        }
        assertEquals(standIn.size(), received.size(), "commands received");
    }
}
