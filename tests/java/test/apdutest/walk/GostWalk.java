package apdutest.walk;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.util.Arrays;

/** What the walk checks of Gost tokens beyond every family's steps. */
final class GostWalk {
    /** SET ATTRIBUTE with the extended length form: 00, then a two-byte Lc. */
    private static final byte[] EXTENDED_SET = Hex.bytes("80 13 30 00 00");

    private GostWalk() {}

    /**
     * A container file larger than 255 bytes is written with SET ATTRIBUTE in its extended
     * form, a two-byte Lc followed by a one-byte Le, which is no ISO form: the bridge must hand
     * it to the card byte for byte through the channel's raw transmit.
     */
    static void extendedSetReachedTheCardUnchanged(SimulatedCard card, long handle) {
        int seen = 0;
        for (SimulatedCard.Sent sent : card.sent()) {
            byte[] c = sent.command;
            if (c.length < 7 || !Arrays.equals(c, 0, 5, EXTENDED_SET, 0, 5)) {
                continue;
            }
            int lc = (c[5] & 0xFF) << 8 | (c[6] & 0xFF);
            assertTrue(sent.raw, "an extended SET ATTRIBUTE went through CommandAPDU");
            assertEquals(7 + lc + 1, c.length, "an extended SET ATTRIBUTE was reshaped");
            assertEquals(0, c[c.length - 1]);
            seen++;
        }
        assertTrue(seen > 0, "no container file went to the card in the extended form");
    }
}
