package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.SenderProbe;
import java.nio.ByteBuffer;
import java.util.List;
import javax.smartcardio.CardException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** One exchange through the library's javax.smartcardio sender. */
class SenderTest {
    private static final long NOTHING_RAISED = -1;
    private static final long NULL_ARGUMENT = 0x80004003L;

    /** A card that answers every command with the given bytes and records what it got. */
    private static SimulatedCard answering(String answer) {
        SimulatedCard card = new SimulatedCard("Gost2");
        card.intercept(command -> Hex.bytes(answer));
        return card;
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // A short Le written as two zero bytes loses its first byte.
        "00B000000010, 00B0000010",
        "80CA9F7F00, 80CA9F7F00",
        "00D60000000001AA, 00D60000000001AA",
        "00A4040007A0000003120202, 00A4040007A0000003120202",
    })
    void isoCommandsGoAsCommandApdus(String command, String received) {
        try (SimulatedCard card = answering("9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(command), 258);
            assertEquals(NOTHING_RAISED, r.raised);
            assertEquals(List.of(received), card.transcript());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // One-byte Lc followed by a two-byte Le, as secure messaging sends it.
        "0CB000000487654321 0100",
        "84D60000020102 0000",
        // Extended Lc with a one-byte Le, as the Gost extended SET ATTRIBUTE has it.
        "00D60000000001AA00",
        "80133000000002AABB00",
        "00D60000000000AA",
        "00A4",
        "00A404000200",
    })
    void otherFormsGoToTheCardUnchanged(String command) {
        try (SimulatedCard card = answering("AABB9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(command), 258);
            assertEquals(NOTHING_RAISED, r.raised);
            assertEquals(List.of("raw " + Hex.text(Hex.bytes(command))), card.transcript());
            assertEquals("AABB9000", Hex.text(r.answer));
        }
    }

    @Test
    void theAnswerIsTheDataFollowedByTheStatusWord() {
        String twenty = "0102030405060708090A0B0C0D0E0F1011121314";
        try (SimulatedCard card = answering(twenty + "9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes("00B0000014"), 258);
            assertEquals(22, r.answer.length);
            assertEquals(twenty + "9000", Hex.text(r.answer));
        }
        try (SimulatedCard card = answering("6A82")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes("00B0000014"), 258);
            assertEquals("6A82", Hex.text(r.answer));
        }
    }

    private static String repeated(String hexByte, int count) {
        return hexByte.repeat(count);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // One-byte Lc and a two-byte Le: room for the Le and the status word, and never less
        // than javax.smartcardio's PC/SC provider takes (258 bytes).
        "0CB000000487654321 0100, 258",
        "0CB000000487654321 0020, 258",
        "0CB000000487654321 0000, 65538",
        "84D60000020102 FFFF, 65537",
        // No Le to go by: a short form gets room for a short answer, an extended one for
        // the longest.
        "00A4, 258",
        "00A404000200, 258",
        "00D60000000003AA, 65538",
    })
    void theRawAnswerBufferHasRoomForWhatTheCommandAsksFor(String command, int capacity) {
        try (SimulatedCard card = answering("9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(command), 2);
            assertEquals(NOTHING_RAISED, r.raised);
            assertEquals(capacity, card.lastRawResponse().capacity());
        }
    }

    @Test
    void aLongAnswerOfRawBytesArrivesWhole() {
        try (SimulatedCard card = answering(repeated("A5", 1000) + "9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes("0CB000000487654321 0000"), 2);
            assertEquals(1002, r.answer.length);
        }
    }

    @Test
    void aRawAnswerLongerThanTheCommandAskedForIsAFailedExchange() {
        try (SimulatedCard card = answering(repeated("A5", 17) + "9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes("0CB000000487654321 0010"), 2);
            assertEquals(0xFFFF, r.raised);
            assertArrayEquals(new byte[2], r.answer);
        }
    }

    @Test
    void rawCommandAndAnswerBuffersAreZeroedOnceTheExchangeIsDone() {
        String pinCommand = "84200001 08 3132333435363738 0020";
        try (SimulatedCard card = answering("C0FFEE9000")) {
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(pinCommand), 2);
            assertEquals("C0FFEE9000", Hex.text(r.answer));
            assertZero(card.lastRawCommand());
            assertZero(card.lastRawResponse());
        }
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.intercept(command -> {
                throw new CardException("card removed");
            });
            SenderProbe.exchange(card, Hex.bytes(pinCommand), 2);
            assertZero(card.lastRawCommand());
        }
    }

    private static void assertZero(ByteBuffer buffer) {
        assertArrayEquals(new byte[buffer.array().length], buffer.array());
    }

    @Test
    void aThrowingTransmitRaisesFfffAndLeavesTheBufferUntouched() {
        for (RuntimeException failure : new RuntimeException[] {
                null, new IllegalStateException("gone"), new UnsupportedOperationException()}) {
            try (SimulatedCard card = new SimulatedCard("Gost2")) {
                card.intercept(command -> {
                    if (failure == null) {
                        throw new CardException("card removed");
                    }
                    throw failure;
                });
                for (String command : new String[] {"00B0000010", "0CB000000487654321 0100"}) {
                    SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(command), 258);
                    assertEquals(0xFFFF, r.raised);
                    assertArrayEquals(new byte[258], r.answer);
                }
            }
        }
    }

    @Test
    void noSenderIsMadeOverACardWithoutAChannel() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.loseChannel();
            SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes("00B0000010"), 2);
            assertEquals(0x6B00, r.raised);
        }
    }

    @Test
    void aNullCardIsTheBridgesOwnFailure() {
        SenderProbe.Result r = SenderProbe.exchange(null, Hex.bytes("00B0000010"), 2);
        assertEquals(NULL_ARGUMENT, r.raised);
        assertArrayEquals(new byte[2], r.answer);
    }

    @Test
    void theAtrIsTheCardsOrEmptyWhenItCannotBeRead() {
        try (SimulatedCard card = new SimulatedCard("Velt16")) {
            assertEquals("3BE200FFC11031FE55C8029C", Hex.text(SenderProbe.atr(card)));
            card.loseAtr();
            assertEquals(0, SenderProbe.atr(card).length);
        }
    }

    @Test
    void readerControlRequestsAreNotSupported() {
        try (SimulatedCard card = new SimulatedCard("Velt16")) {
            byte[] out = Hex.bytes("01020304");
            IllegalStateException thrown = assertThrows(
                IllegalStateException.class, () -> SenderProbe.control(card, 0x9C41264C, out));
            assertEquals("card error " + 0xFACE, thrown.getMessage());
            assertEquals(List.of(), card.transcript());
        }
    }
}
