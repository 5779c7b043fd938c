package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.SenderProbe;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import javax.smartcardio.ATR;
import javax.smartcardio.Card;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CardException;
import javax.smartcardio.CommandAPDU;
import javax.smartcardio.ResponseAPDU;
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

    /** A card of a class of its own whose basic channel is the one it was made with. */
    private static final class ChannelCard extends Card {
        private final CardChannel channel;

        ChannelCard(CardChannel channel) {
            this.channel = channel;
        }

        @Override
        public ATR getATR() {
            return new ATR(Hex.bytes("3B00"));
        }

        @Override
        public String getProtocol() {
            return "T=1";
        }

        @Override
        public CardChannel getBasicChannel() {
            return channel;
        }

        @Override
        public CardChannel openLogicalChannel() throws CardException {
            throw new CardException("no logical channels");
        }

        @Override
        public void beginExclusive() {}

        @Override
        public void endExclusive() {}

        @Override
        public byte[] transmitControlCommand(int controlCode, byte[] command)
                throws CardException {
            throw new CardException("no reader to control");
        }

        @Override
        public void disconnect(boolean reset) {}
    }

    /**
     * A channel of a class of its own: answers every command, in either form, with its answer
     * and keeps what it received (raw ones marked as the simulated card marks them).
     */
    private static class AnsweringChannel extends CardChannel {
        final List<String> received = new ArrayList<>();
        private final byte[] answer;

        AnsweringChannel(String answer) {
            this.answer = Hex.bytes(answer);
        }

        @Override
        public Card getCard() {
            return null;
        }

        @Override
        public int getChannelNumber() {
            return 0;
        }

        @Override
        public ResponseAPDU transmit(CommandAPDU command) {
            return reply(command, answer);
        }

        @Override
        public int transmit(ByteBuffer command, ByteBuffer response) {
            return reply(command, response, answer);
        }

        final ResponseAPDU reply(CommandAPDU command, byte[] with) {
            received.add(Hex.text(command.getBytes()));
            return new ResponseAPDU(with);
        }

        final int reply(ByteBuffer command, ByteBuffer response, byte[] with) {
            byte[] bytes = new byte[command.remaining()];
            command.get(bytes);
            received.add("raw " + Hex.text(bytes));
            response.put(with);
            return with.length;
        }

        @Override
        public void close() {}
    }

    /** Both transmits of its own answer 6A82, whatever answer its parent class was given. */
    private static final class RefusingChannel extends AnsweringChannel {
        private static final byte[] REFUSAL = Hex.bytes("6A82");

        RefusingChannel() {
            super("9000");
        }

        @Override
        public ResponseAPDU transmit(CommandAPDU command) {
            return reply(command, REFUSAL);
        }

        @Override
        public int transmit(ByteBuffer command, ByteBuffer response) {
            return reply(command, response, REFUSAL);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "80CA000100, false",
        // One-byte Lc followed by a two-byte Le: the raw transmit.
        "84200001 08 3132333435363738 0020, true",
    })
    void cardsAndChannelsOfAnotherClassOnLaterExchangesRunTheirOwnMethods(String command,
                                                                          boolean raw) {
        String sent = (raw ? "raw " : "") + Hex.text(Hex.bytes(command));
        try (SimulatedCard simulated = answering("A19000")) {
            AnsweringChannel other = new AnsweringChannel("B29000");
            RefusingChannel subclass = new RefusingChannel();
            AnsweringChannel last = new AnsweringChannel("D49000");
            // The card's class changes, then its channel's; a channel of a subclass of the
            // last channel's class; back to the first card; a channel class seen before.
            Object[] cards = {
                simulated, new ChannelCard(other), new ChannelCard(subclass), simulated,
                new ChannelCard(last),
            };
            SenderProbe.Result[] results = SenderProbe.sendThrough(cards, Hex.bytes(command));
            String[] answers = {"A19000", "B29000", "6A82", "A19000", "D49000"};
            assertEquals(answers.length, results.length);
            for (int i = 0; i < answers.length; i++) {
                assertEquals(NOTHING_RAISED, results[i].raised, "exchange " + i);
                assertEquals(answers[i], Hex.text(results[i].answer), "exchange " + i);
            }
            assertEquals(List.of(sent, sent), simulated.transcript());
            for (AnsweringChannel channel : List.of(other, subclass, last)) {
                assertEquals(List.of(sent), channel.received);
            }
        }
    }

    @Test
    void anObjectWithoutTheCardsMethodFailsItsOwnExchangeOnly() {
        byte[] read = Hex.bytes("00B0000010");
        try (SimulatedCard card = answering("9000")) {
            Object[] cards = {card, new Object(), "not a card", card};
            SenderProbe.Result[] results = SenderProbe.sendThrough(cards, read);
            assertEquals(4, results.length);
            for (int i : new int[] {1, 2}) {
                assertEquals(0xFFFF, results[i].raised);
                assertArrayEquals(new byte[258], results[i].answer);
            }
            for (int i : new int[] {0, 3}) {
                assertEquals(NOTHING_RAISED, results[i].raised);
                assertEquals("9000", Hex.text(results[i].answer));
            }
            assertEquals(List.of("00B0000010", "00B0000010"), card.transcript());
        }
        // No sender is made over such an object in the first place.
        SenderProbe.Result[] refused = SenderProbe.sendThrough(new Object[] {new Object()}, read);
        assertEquals(1, refused.length);
        assertEquals(0x6B00, refused[0].raised);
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
