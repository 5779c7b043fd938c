package apdutest.bridge;

import static apdutest.bridge.Commands.SELECT_GOST2;
import static org.junit.jupiter.api.Assertions.assertEquals;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.util.concurrent.atomic.AtomicInteger;
import javax.smartcardio.CardException;
import org.junit.jupiter.api.Test;

/**
 * A card's transmit that throws: the library clears the Java exception, reports the code of a
 * failed exchange (0xFFFF like an unanswered command in CorvexJ6CF, 0x6B00 in Corvex), and
 * leaves Java exactly one exception of its own.
 */
abstract class TransmitFailureTest extends DeliverableSuite {
    TransmitFailureTest(Deliverable corvex) {
        super(corvex);
    }

    /** Throws on the n-th SELECT of the Gost2 applet. */
    private static SimulatedCard.Interceptor throwingOnGost2Select(int occurrence, RuntimeException e) {
        AtomicInteger seen = new AtomicInteger();
        return command -> {
            if (Hex.text(command).equals(SELECT_GOST2) && seen.incrementAndGet() == occurrence) {
                if (e == null) {
                    throw new CardException("card removed");
                }
                throw e;
            }
            return null;
        };
    }

    @Test
    void aCardExceptionInTheFinalSelectionIsAFailedExchange() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.intercept(throwingOnGost2Select(2, null));
            Expect.exchangeFailed(corvex, () -> corvex.createToken(card));
            // Nothing is left over: the next token on the card opens normally.
            card.intercept(null);
            corvex.destroyToken(card, corvex.createToken(card));
        }
    }

    @Test
    void aRuntimeExceptionInTheFinalSelectionIsAFailedExchange() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.intercept(throwingOnGost2Select(2, new IllegalStateException("reader gone")));
            Expect.exchangeFailed(corvex, () -> corvex.createToken(card));
        }
    }

    @Test
    void aFailureDuringTheProbeOnlyHidesThatFamily() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.intercept(throwingOnGost2Select(1, null));
            Expect.noApplet(corvex, () -> corvex.createToken(card));
        }
        try (SimulatedCard card = new SimulatedCard("Gost2").with("Gost")) {
            card.intercept(throwingOnGost2Select(1, null));
            corvex.destroyToken(card, corvex.createToken(card));
        }
    }

    @Test
    void aTransportThatBreaksOnEveryCommandOpensNothing() {
        try (SimulatedCard card = new SimulatedCard("DataStore")) {
            card.intercept(command -> {
                throw new CardException("no card");
            });
            Expect.noApplet(corvex, () -> corvex.createToken(card));
            assertEquals(6, card.transcript().size());
        }
    }

    @Test
    void theSimulatorsOwnTransportFailureTravelsTheSameWay() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.throwAt(7);
            Expect.exchangeFailed(corvex, () -> corvex.createToken(card));
        }
    }
}
