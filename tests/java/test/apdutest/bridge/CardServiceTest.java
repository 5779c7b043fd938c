package apdutest.bridge;

import static apdutest.bridge.Commands.GET_CHIP_DATA;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.cards.SimulatedCardService;
import apdutest.cards.SmartcardioCardService;
import java.util.concurrent.atomic.AtomicBoolean;
import opencard.core.service.CardChannel;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;
import opencard.core.service.SmartCard;
import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;
import org.junit.jupiter.api.Test;
import ru.brennic.halvik.morvane.rvk.Corvex;

/** What only libCorvex does: the card services the provider hands it with every call. */
class CardServiceTest {
    /** Another card service class over the same card, with a channel class of its own. */
    static final class Forwarding extends CardService {
        private final CardService inner;

        Forwarding(CardService inner) {
            this.inner = inner;
        }

        @Override
        public CardChannel getCardChannel() {
            CardChannel channel = inner.getCardChannel();
            return channel == null ? null : new CardChannel() {
                @Override
                public ResponseAPDU sendCommandAPDU(CommandAPDU command)
                        throws CardServiceException {
                    return channel.sendCommandAPDU(command);
                }
            };
        }

        @Override
        public void allocateCardChannel() {
            inner.allocateCardChannel();
        }

        @Override
        public void releaseCardChannel() {
            inner.releaseCardChannel();
        }

        @Override
        public SmartCard getCard() {
            return inner.getCard();
        }
    }

    @Test
    void eachCallMayBringACardServiceOfAnotherClass() throws Exception {
        try (SimulatedCard card = new SimulatedCard("DataStore")) {
            SimulatedCardService service = new SimulatedCardService(card);
            long handle = Corvex.createToken(service);
            Forwarding other = new Forwarding(service);
            Expect.blankDirList("DataStore", () -> Corvex.getDirList(other, handle));
            Expect.blankDirList("DataStore", () -> Corvex.getDirList(service, handle));
            Corvex.Login(new Forwarding(other), handle, "1234".toCharArray());
            Corvex.destroyToken(other, handle);
            // The channel is only ever asked for, never allocated or released.
            assertEquals(0, service.channelCalls());
        }
    }

    @Test
    void veltCardsAreKnownByTheAtrOfTheCardIdentifier() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Velt42")) {
            long handle = Corvex.createToken(new Forwarding(new SimulatedCardService(card)));
            assertNotEquals(0L, handle);
            // Neither the probe nor the final selection sends anything to a Velt card.
            assertEquals(Commands.PROBE.length, card.transcript().size());
            Corvex.destroyToken(null, handle);
        }
    }

    @Test
    void aJavaTokenWhoseChipCannotBeReadForWantOfAChannelIsRefused() {
        try (SimulatedCard card = new SimulatedCard("Java")) {
            card.setManagerVersion(8);
            // Once the card manager's version is read, the service has no channel to give
            // the sender that reads the chip data.
            AtomicBoolean versionRead = new AtomicBoolean();
            card.intercept(command -> {
                if (Hex.text(command).equals(GET_CHIP_DATA)) {
                    versionRead.set(true);
                }
                return null;
            });
            SimulatedCardService service = new SimulatedCardService(card) {
                @Override
                public CardChannel getCardChannel() {
                    return versionRead.getAndSet(false) ? null : super.getCardChannel();
                }
            };
            Expect.unknownError(Deliverable.CORVEX, () -> Corvex.createToken(service));
            // The version was read once; the chip data never was.
            assertEquals(1, card.transcript().stream().filter(GET_CHIP_DATA::equals).count());
        }
    }

    @Test
    void aCardServiceOverAnyJavaxSmartcardioCardReachesItByRawBytes() throws Exception {
        // As the demo does with a card in a PC/SC reader.
        try (SimulatedCard card = new SimulatedCard("DataStore")) {
            SmartcardioCardService service = new SmartcardioCardService(card);
            long handle = Corvex.createToken(service);
            assertEquals("10\\32\\54\\76\\98\\ba\\dc\\fe\\",
                         Corvex.getTokenSerial(service, handle));
            Corvex.destroyToken(service, handle);
            assertTrue(card.sent().stream().allMatch(sent -> sent.raw),
                       card.transcript()::toString);
        }
    }
}
