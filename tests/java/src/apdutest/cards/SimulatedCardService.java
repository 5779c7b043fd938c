package apdutest.cards;

import java.util.concurrent.atomic.AtomicInteger;
import javax.smartcardio.CardException;
import opencard.core.service.CardChannel;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;
import opencard.core.service.SmartCard;
import opencard.core.terminal.CardID;
import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;

/**
 * An OpenCard Framework card service over a simulated card: its channel hands every command
 * to the card as the command object holds it, and the card's ATR is the card identifier's.
 * What the card records, answers in place of the card or loses (SimulatedCard) holds here too.
 */
public class SimulatedCardService extends CardService {
    private final SimulatedCard card;
    private final CardChannel channel = new Channel();
    private final AtomicInteger channelCalls = new AtomicInteger();

    public SimulatedCardService(SimulatedCard card) {
        this.card = card;
    }

    public SimulatedCard card() {
        return card;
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

    @Override
    public SmartCard getCard() {
        return new SmartCard(new CardID(card.getATR().getBytes()));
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
