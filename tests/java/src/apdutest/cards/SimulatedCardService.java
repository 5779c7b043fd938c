package apdutest.cards;

import java.util.concurrent.atomic.AtomicInteger;
import javax.smartcardio.CardException;
import opencard.core.service.CardChannel;
import opencard.core.service.CardServiceException;
import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;

/**
 * An OpenCard Framework card service over a simulated card, as over any javax.smartcardio
 * card, but whose channel hands every command to the simulator exactly as the command object
 * holds it. What the card records, answers in place of the card or loses (SimulatedCard)
 * holds here too.
 */
public class SimulatedCardService extends SmartcardioCardService {
    private final SimulatedCard card;
    private final CardChannel channel = new Channel();
    private final AtomicInteger channelCalls = new AtomicInteger();

    public SimulatedCardService(SimulatedCard card) {
        super(card);
        this.card = card;
    }

    /** How often allocateCardChannel and releaseCardChannel were called, together. */
    public int channelCalls() {
        return channelCalls.get();
    }

    @Override
    public CardChannel getCardChannel() {
        return card.channelLost() ? null : channel;
    }

    @Override
    public void allocateCardChannel() {
        channelCalls.incrementAndGet();
    }

    @Override
    public void releaseCardChannel() {
        channelCalls.incrementAndGet();
    }

    private final class Channel extends CardChannel {
        @Override
        public ResponseAPDU sendCommandAPDU(CommandAPDU command) throws CardServiceException {
            try {
                return new ResponseAPDU(card.exchangeAsGiven(command.getBuffer()));
            } catch (CardException e) {
                throw new CardServiceException(e.getMessage());
            }
        }
    }
}
