package apdutest.walk;

import apdutest.cards.SimulatedCard;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** The provider's walk (ProviderWalk) on each walking family's stateful simulated card. */
class ProviderWalkTest {
    static Stream<WalkFamily> families() {
        return WalkFamilies.ALL.stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("families")
    void theProviderWalksTheToken(WalkFamily family) throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(
            family.awaiting == null, () -> family + " awaits " + family.awaiting);
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            ProviderWalk.walk(family, () -> card);
        }
    }
}
