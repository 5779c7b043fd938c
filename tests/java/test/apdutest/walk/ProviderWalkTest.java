package apdutest.walk;

import apdutest.bridge.Deliverable;
import apdutest.cards.SimulatedCard;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The provider's walk (ProviderWalk) on each walking family's stateful simulated card,
 * through each of the two libraries.
 */
class ProviderWalkTest {
    static Stream<Arguments> families() {
        return Deliverable.ALL.stream()
            .flatMap(corvex -> WalkFamilies.ALL.stream().map(f -> Arguments.of(corvex, f)));
    }

    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("families")
    void theProviderWalksTheToken(Deliverable corvex, WalkFamily family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            ProviderWalk.walk(corvex, family, () -> card);
        }
    }
}
