package apdutest.bridge;

import static apdutest.bridge.Commands.SELECT_GOST2;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.security.UnrecoverableKeyException;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every row of the mapping from library error codes to Java exceptions. The codes come from a
 * Gost2 card whose final SELECT, after a successful probe, is answered with a chosen status
 * word (the Gost2 status table passes these codes through or names them).
 */
abstract class ExceptionTableTest extends DeliverableSuite {
    ExceptionTableTest(Deliverable corvex) {
        super(corvex);
    }

    static Stream<Arguments> rows() {
        return Stream.of(
            Arguments.of("6701", UnrecoverableKeyException.class, "Wrong pin"),
            Arguments.of("6703", UnrecoverableKeyException.class, "Pin blocked"),
            Arguments.of("6A82", FileNotFoundException.class, "File not found"),
            Arguments.of("6400", FileNotFoundException.class, "Not enough storage space"),
            Arguments.of("6A84", FileNotFoundException.class, "Not enough storage space"),
            Arguments.of("6B00", IOException.class, "Smart card error with code 0x6b00"),
            Arguments.of("670B", IOException.class, "Smart card error with code 0x6a80"),
            Arguments.of("6A89", IOException.class, "Smart card error with code 0x6a89"),
            Arguments.of("6200", IOException.class, "Smart card error with code 0x6200"),
            Arguments.of("6900", IOException.class, "Smart card error with code 0x6900"),
            Arguments.of("6110", IOException.class, "Smart card error with code 0xffff"),
            Arguments.of("1234", IOException.class, "Smart card error with code 0xffff"));
    }

    @ParameterizedTest(name = "{0}: {2}")
    @MethodSource("rows")
    void cardErrorsBecomeTheirJavaException(String status, Class<? extends Throwable> type,
                                            String message) {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            AtomicInteger selects = new AtomicInteger();
            card.intercept(command -> Hex.text(command).equals(SELECT_GOST2)
                                          && selects.incrementAndGet() == 2
                                          ? Hex.bytes(status) : null);
            Expect.fails(type, message, () -> corvex.createToken(card));
        }
    }

    @Test
    void aMissingPinAndAMissingNewPinHaveRowsOfTheirOwn() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                         () -> corvex.Login(card, 1L, new char[0]));
            Expect.fails(UnrecoverableKeyException.class, "New pin missing",
                         () -> corvex.changePin(card, 1L, "1234".toCharArray(), new char[0]));
        }
    }

    @Test
    void anOperationTheFamilyDoesNotOfferIsFace() throws Exception {
        // A first-generation Velt token in FIPS mode logs in but offers no PIN change.
        char[] pin = "1234".toCharArray();
        try (SimulatedCard card = new SimulatedCard("Velt16Fips")) {
            long handle = corvex.createToken(card);
            try {
                corvex.Login(card, handle, pin);
                Expect.cardError(0xFACE,
                                 () -> corvex.changePin(card, handle, pin, "5678".toCharArray()));
            } finally {
                corvex.destroyToken(card, handle);
            }
        }
    }

    @Test
    void theBridgesOwnFailuresAreUnknownErrors() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            Expect.unknownError(corvex, () -> corvex.getDirList(card, 0x1234L));
        }
    }
}
