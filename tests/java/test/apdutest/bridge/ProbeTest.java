package apdutest.bridge;

import static apdutest.bridge.Commands.GET_CHIP_DATA;
import static apdutest.bridge.Commands.PROBE;
import static apdutest.bridge.Commands.SELECT_DATASTORE;
import static apdutest.bridge.Commands.SELECT_GOST;
import static apdutest.bridge.Commands.SELECT_GOST2;
import static apdutest.bridge.Commands.SELECT_JAVA;
import static apdutest.bridge.Commands.SELECT_JAVA_MANAGER;
import static apdutest.bridge.Commands.SELECT_MINSA;
import static apdutest.bridge.Commands.SELECT_VUVIZODUV;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.SimulatedCard;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Opening a token on a simulated card of each family: every probe runs in order, and the
 * first applet that answered is selected again at the end.
 */
abstract class ProbeTest extends DeliverableSuite {
    ProbeTest(Deliverable corvex) {
        super(corvex);
    }

    private static List<String> probeThen(String... after) {
        List<String> out = new ArrayList<>(Arrays.asList(PROBE));
        out.addAll(Arrays.asList(after));
        return out;
    }

    static Stream<Arguments> openedFamilies() {
        return Stream.of(
            Arguments.of("DataStore", probeThen(SELECT_DATASTORE)),
            // Velt cards are recognised by their ATR: neither probe nor final selection sends.
            Arguments.of("Velt16", probeThen()),
            Arguments.of("Velt16Fips", probeThen()),
            Arguments.of("Velt32", probeThen()),
            Arguments.of("Velt42", probeThen()),
            Arguments.of("Velt42Fips", probeThen()),
            Arguments.of("Velt42b", probeThen()),
            Arguments.of("Java", probeThen(SELECT_JAVA_MANAGER, GET_CHIP_DATA, GET_CHIP_DATA,
                                           SELECT_JAVA)),
            Arguments.of("JavaFips", probeThen(SELECT_JAVA_MANAGER, GET_CHIP_DATA,
                                               GET_CHIP_DATA, SELECT_JAVA)),
            Arguments.of("Minsa", probeThen(SELECT_MINSA)),
            Arguments.of("MinsaFips", probeThen(SELECT_MINSA)),
            Arguments.of("Vuvizoduv", probeThen(SELECT_VUVIZODUV)),
            Arguments.of("Gost", probeThen(SELECT_GOST)),
            Arguments.of("Gost2", probeThen(SELECT_GOST2)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("openedFamilies")
    void probesEveryFamilyThenSelectsTheFirstThatAnswered(String family, List<String> expected)
            throws Exception {
        try (SimulatedCard card = new SimulatedCard(family)) {
            long handle = corvex.createToken(card);
            assertNotEquals(0L, handle);
            assertEquals(expected, card.transcript());
            // The handle is registered: the call reaches the family's file system.
            Expect.blankDirList(family, () -> corvex.getDirList(card, handle));
            corvex.destroyToken(card, handle);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("unprobedFamilies")
    void aCardOnWhichNoProbedAppletAnswersIsRefused(String family) {
        try (SimulatedCard card = new SimulatedCard(family)) {
            Expect.noApplet(corvex, () -> corvex.createToken(card));
            assertEquals(probeThen(), card.transcript());
        }
    }

    static Stream<String> unprobedFamilies() {
        return Stream.of("Morvane", "Karo");
    }

    @Test
    void everySimulatedFamilyIsCovered() {
        List<String> covered = new ArrayList<>();
        openedFamilies().forEach(a -> covered.add((String) a.get()[0]));
        unprobedFamilies().forEach(covered::add);
        for (String family : SimulatedCard.families()) {
            assertTrue(covered.contains(family), family);
        }
    }

    @Test
    void dataStoreWinsOverVeltAndTheVeltProbeStillRuns() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Velt16").with("DataStore")) {
            long handle = corvex.createToken(card);
            assertEquals(probeThen(SELECT_DATASTORE), card.transcript());
            corvex.destroyToken(card, handle);
        }
    }

    @Test
    void veltWinsOverTheFamiliesProbedAfterIt() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Velt42").with("Gost2").with("Minsa")) {
            long handle = corvex.createToken(card);
            assertEquals(probeThen(), card.transcript());
            corvex.destroyToken(card, handle);
        }
    }

    @Test
    void minsaWinsOverGostAndGost2() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2").with("Minsa").with("Gost")) {
            long handle = corvex.createToken(card);
            assertEquals(probeThen(SELECT_MINSA), card.transcript());
            corvex.destroyToken(card, handle);
        }
    }
}
