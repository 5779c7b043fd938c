package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.cards.SimulatedCardService;
import apdutest.probe.OCFSenderProbe;
import apdutest.probe.SenderProbe;
import java.util.ArrayList;
import java.util.List;
import opencard.core.service.CardChannel;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;
import opencard.core.service.SmartCard;
import opencard.core.terminal.CardID;
import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** One exchange through libCorvex's OpenCard Framework sender. */
class OCFSenderTest {
    private static final long NOTHING_RAISED = -1;
    private static final int SENDER_FAILED = 0x6B00;
    private static final int NOT_SUPPORTED = 0xFACE;
    private static final byte[] READ = Hex.bytes("00B0000010");

    /** What a scripted channel does with a command: answer it, or fail. */
    @FunctionalInterface
    interface Script {
        ResponseAPDU answer(CommandAPDU command) throws CardServiceException;
    }

    /**
     * A card service whose channel follows a script and keeps every command and response
     * object it saw, to look at their arrays after the exchange.
     */
    static class ScriptedService extends CardService {
        final List<CommandAPDU> commands = new ArrayList<>();
        final List<ResponseAPDU> responses = new ArrayList<>();
        private final Script script;
        private final CardChannel channel = new CardChannel() {
            @Override
            public ResponseAPDU sendCommandAPDU(CommandAPDU command) throws CardServiceException {
                commands.add(command);
                ResponseAPDU response = script.answer(command);
                responses.add(response);
                return response;
            }
        };
        volatile boolean channelGone;
        volatile SmartCard card = new SmartCard(new CardID(Hex.bytes("3B00")));

        ScriptedService(Script script) {
            this.script = script;
        }

        static ScriptedService answering(String answer) {
            return new ScriptedService(command -> new ResponseAPDU(Hex.bytes(answer)));
        }

        @Override
        public CardChannel getCardChannel() {
            return channelGone ? null : channel;
        }

        @Override
        public SmartCard getCard() {
            return card;
        }
    }

    /** Has a channel, but neither allocateCardChannel nor releaseCardChannel. */
    static final class ChannelOnly {
        private final ScriptedService inner = ScriptedService.answering("9000");

        public CardChannel getCardChannel() {
            return inner.getCardChannel();
        }
    }

    /** Everything a sender needs to send, but no card to give the ATR of. */
    static final class CardLess {
        private final ScriptedService inner = ScriptedService.answering("9000");

        public CardChannel getCardChannel() {
            return inner.getCardChannel();
        }

        public void allocateCardChannel() {}

        public void releaseCardChannel() {}
    }

    /** A service, and a channel, of classes of their own, apart from the scripted ones. */
    static final class OwnService extends CardService {
        final List<String> received = new ArrayList<>();
        private final CardChannel channel;

        OwnService(String answer) {
            channel = new CardChannel() {
                @Override
                public ResponseAPDU sendCommandAPDU(CommandAPDU command) {
                    received.add(Hex.text(command.getBuffer()));
                    return new ResponseAPDU(Hex.bytes(answer));
                }
            };
        }

        @Override
        public CardChannel getCardChannel() {
            return channel;
        }

        @Override
        public SmartCard getCard() {
            return null;
        }
    }

    @Test
    void servicesChannelsAndResponsesOfAnotherClassOnLaterExchangesRunTheirOwnMethods() {
        // Its response's class overrides getBuffer.
        ScriptedService overriding = new ScriptedService(command -> new ResponseAPDU(new byte[0]) {
            @Override
            public byte[] getBuffer() {
                return Hex.bytes("C39000");
            }
        });
        ScriptedService plain = ScriptedService.answering("A19000");
        OwnService own = new OwnService("B29000");
        // The response's class changes to the class it derives from, then the service's and
        // the channel's classes, then all three back.
        Object[] services = {overriding, plain, own, overriding, plain};
        SenderProbe.Result[] results = OCFSenderProbe.sendThrough(services, READ);
        String[] answers = {"C39000", "A19000", "B29000", "C39000", "A19000"};
        assertEquals(answers.length, results.length);
        for (int i = 0; i < answers.length; i++) {
            assertEquals(NOTHING_RAISED, results[i].raised, "exchange " + i);
            assertEquals(answers[i], Hex.text(results[i].answer), "exchange " + i);
        }
        assertEquals(2, overriding.commands.size());
        assertEquals(2, plain.commands.size());
        assertEquals(List.of(Hex.text(READ)), own.received);
    }

    @Test
    void anObjectWithoutTheServicesMethodFailsItsOwnExchangeOnly() {
        ScriptedService service = ScriptedService.answering("9000");
        Object[] services = {service, new Object(), "not a card service", new ChannelOnly(), service};
        SenderProbe.Result[] results = OCFSenderProbe.sendThrough(services, READ);
        assertEquals(5, results.length);
        // A service is refused for lacking allocateCardChannel and releaseCardChannel only when
        // the sender is made; later ones need just the methods an exchange calls.
        for (int i : new int[] {1, 2}) {
            assertEquals(SENDER_FAILED, results[i].raised);
            assertArrayEquals(new byte[258], results[i].answer);
        }
        for (int i : new int[] {0, 3, 4}) {
            assertEquals(NOTHING_RAISED, results[i].raised);
            assertEquals("9000", Hex.text(results[i].answer));
        }
        assertEquals(2, service.commands.size());
    }

    @ParameterizedTest
    @ValueSource(strings = {
        // Forms that javax.smartcardio would reshape or refuse travel as they are here.
        "00B000000010", "00D60000000001AA00", "0CB0000004876543210100", "84D600000201020000",
        "00D60000000000AA", "00A4", "00A404000200",
        "80CA9F7F00", "00D60000000001AA", "00A4040007A0000003120202",
    })
    void everyCommandReachesTheCardAsTheFamilyBuiltIt(String command) {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.intercept(c -> Hex.bytes("9000"));
            SenderProbe.Result r =
                OCFSenderProbe.exchange(new SimulatedCardService(card), Hex.bytes(command), 258);
            assertEquals(NOTHING_RAISED, r.raised);
            assertEquals(1, card.sent().size());
            assertEquals(command, Hex.text(card.sent().get(0).command));
            assertEquals("9000", Hex.text(r.answer));
        }
    }

    @Test
    void anEmptyCommandIsAnEmptyArray() {
        ScriptedService service = ScriptedService.answering("6700");
        SenderProbe.Result r = OCFSenderProbe.exchange(service, new byte[0], 258);
        assertEquals(NOTHING_RAISED, r.raised);
        assertEquals(0, service.commands.get(0).getBuffer().length);
        assertEquals("6700", Hex.text(r.answer));
    }

    @Test
    void theAnswerIsTheResponsesWholeBufferWhateverTheCallersBufferHeld() {
        String twenty = "0102030405060708090A0B0C0D0E0F1011121314";
        for (int size : new int[] {0, 2, 22, 258, 1000}) {
            SenderProbe.Result r =
                OCFSenderProbe.exchange(ScriptedService.answering(twenty + "9000"), READ, size);
            assertEquals(twenty + "9000", Hex.text(r.answer));
            r = OCFSenderProbe.exchange(ScriptedService.answering("6A82"), READ, size);
            assertEquals("6A82", Hex.text(r.answer));
        }
    }

    @Test
    void everyFailedJavaStepIsSixBZeroZeroAndLeavesTheBufferUntouched() {
        List<ScriptedService> failing = List.of(
            new ScriptedService(command -> {
                throw new CardServiceException("card removed");
            }),
            new ScriptedService(command -> {
                throw new IllegalStateException("reader gone");
            }),
            new ScriptedService(command -> null),
            new ScriptedService(command -> new ResponseAPDU(null)),
            // A response class of its own whose buffer cannot be read.
            new ScriptedService(command -> new ResponseAPDU(Hex.bytes("9000")) {
                @Override
                public byte[] getBuffer() {
                    throw new UnsupportedOperationException("no buffer");
                }
            }));
        for (ScriptedService service : failing) {
            SenderProbe.Result r = OCFSenderProbe.exchange(service, READ, 258);
            assertEquals(SENDER_FAILED, r.raised);
            assertArrayEquals(new byte[258], r.answer);
        }
    }

    @Test
    void aServiceThatLosesItsChannelAfterTheSenderWasMadeFailsTheSend() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            SimulatedCardService service = new SimulatedCardService(card);
            card.intercept(command -> {
                card.loseChannel();
                return Hex.bytes("9000");
            });
            // The first exchange goes through; the card is gone for the next two.
            assertEquals(1, OCFSenderProbe.repeat(service, READ, 3));
        }
    }

    @Test
    void aResponseOfAClassOfItsOwnIsReadThroughItsOwnMethod() {
        ScriptedService service = new ScriptedService(command -> new ResponseAPDU(new byte[0]) {
            @Override
            public byte[] getBuffer() {
                return Hex.bytes("AB9000");
            }
        });
        assertEquals("AB9000", Hex.text(OCFSenderProbe.exchange(service, READ, 2).answer));
    }

    @Test
    void serviceObjectsOfAnyClassWork() {
        // Each exchange finds its methods on the object in hand, whatever its class.
        for (Object service : new Object[] {ScriptedService.answering("9000"), new CardLess()}) {
            assertEquals(NOTHING_RAISED, OCFSenderProbe.exchange(service, READ, 2).raised);
        }
    }

    @Test
    void aServiceThatLacksWhatTheSenderNeedsIsRefused() {
        ScriptedService noChannel = ScriptedService.answering("9000");
        noChannel.channelGone = true;
        ScriptedService throwingChannel = new ScriptedService(command -> null) {
            @Override
            public CardChannel getCardChannel() {
                throw new IllegalStateException("no terminal");
            }
        };
        Object[] refused = {
            new ChannelOnly(), "not a card service", new Object(), noChannel, throwingChannel,
        };
        for (Object service : refused) {
            SenderProbe.Result r = OCFSenderProbe.exchange(service, READ, 4);
            assertEquals(SENDER_FAILED, r.raised, service.getClass().getName());
            assertArrayEquals(new byte[4], r.answer);
        }
    }

    @Test
    void theAtrIsTheCardIdentifiersOrEmpty() {
        try (SimulatedCard card = new SimulatedCard("Velt16")) {
            SimulatedCardService service = new SimulatedCardService(card);
            assertEquals("3BE200FFC11031FE55C8029C", Hex.text(OCFSenderProbe.atr(service)));
            card.loseAtr();
            assertEquals(0, OCFSenderProbe.atr(service).length);
        }
        ScriptedService noAtr = ScriptedService.answering("9000");
        noAtr.card = new SmartCard(new CardID(null));
        ScriptedService noIdentifier = ScriptedService.answering("9000");
        noIdentifier.card = new SmartCard(null);
        ScriptedService noCard = ScriptedService.answering("9000");
        noCard.card = null;
        for (Object service : new Object[] {noAtr, noIdentifier, noCard, new CardLess()}) {
            assertEquals(0, OCFSenderProbe.atr(service).length);
        }
    }

    @Test
    void readerControlIsNotSupported() {
        SenderProbe.Result r = OCFSenderProbe.control(ScriptedService.answering("9000"), 0x42);
        assertEquals(NOT_SUPPORTED, r.raised);
        assertEquals("01020304", Hex.text(r.answer));
    }

    @Test
    void aCallWithoutACardServiceIsRefusedAndTheBindingInPlaceStays() {
        ScriptedService first = ScriptedService.answering("9000");
        assertEquals(SENDER_FAILED, OCFSenderProbe.bindAndSend(first, null, READ));
        assertEquals(1, first.commands.size());

        ScriptedService second = ScriptedService.answering("9000");
        ScriptedService third = ScriptedService.answering("9000");
        assertEquals(NOTHING_RAISED, OCFSenderProbe.bindAndSend(second, third, READ));
        assertEquals(0, second.commands.size());
        assertEquals(1, third.commands.size());
    }

    @Test
    void commandAndAnswerArraysAreZeroedOnceTheExchangeIsDone() {
        String pinCommand = "0020000108313233343536373800";
        ScriptedService answered = ScriptedService.answering("C0FFEE9000");
        SenderProbe.Result r = OCFSenderProbe.exchange(answered, Hex.bytes(pinCommand), 2);
        assertEquals("C0FFEE9000", Hex.text(r.answer));
        assertZero(answered.commands.get(0).getBuffer());
        assertZero(answered.responses.get(0).getBuffer());

        ScriptedService failed = new ScriptedService(command -> {
            throw new CardServiceException("card removed");
        });
        OCFSenderProbe.exchange(failed, Hex.bytes(pinCommand), 2);
        assertZero(failed.commands.get(0).getBuffer());
    }

    private static void assertZero(byte[] array) {
        assertNotNull(array);
        assertArrayEquals(new byte[array.length], array);
    }

    @Test
    void thousandsOfExchangesInOneNativeCallLeaveNoReferencesBehind() {
        // -Xcheck:jni reports a native call that piles up local references.
        assertEquals(5000, OCFSenderProbe.repeat(ScriptedService.answering("9000"), READ, 5000));
    }
}
